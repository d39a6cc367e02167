// The product's version information, shared by setup.exe and the notice
// libraries so that every file of the kit names the same product and version.
#pragma once

#define TAMVEX_VERSION 1,0,0,0
#define TAMVEX_VERSION_TEXT "1.0.0.0\0"
#define TAMVEX_COMPANY_NAME "Tamvex\0"
#define TAMVEX_PRODUCT_NAME "TamvexKit\0"
