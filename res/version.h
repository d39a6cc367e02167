// The product's version information, shared by setup.exe, the notice
// libraries and the tools, so that every file of a kit names the same
// product and version. This is the one place of the version: a release sets
// it at build time (SETUP_VERSION=12.2.1.0 scripts/build), and the build then
// defines the four numbers for everything it compiles; without it, the
// numbers below.
#pragma once

#ifndef TAMVEX_VERSION_MAJOR
#define TAMVEX_VERSION_MAJOR 1
#define TAMVEX_VERSION_MINOR 0
#define TAMVEX_VERSION_PATCH 0
#define TAMVEX_VERSION_BUILD 0
#endif

#define TAMVEX_VERSION TAMVEX_VERSION_MAJOR,TAMVEX_VERSION_MINOR,TAMVEX_VERSION_PATCH,TAMVEX_VERSION_BUILD
#define TAMVEX_STRING_(x) #x
#define TAMVEX_STRING(x) TAMVEX_STRING_(x)
// "a.b.c.d" and the NUL a version resource's texts end with.
#define TAMVEX_VERSION_TEXT                                                                                        \
    TAMVEX_STRING(TAMVEX_VERSION_MAJOR) "." TAMVEX_STRING(TAMVEX_VERSION_MINOR) "." TAMVEX_STRING(               \
        TAMVEX_VERSION_PATCH) "." TAMVEX_STRING(TAMVEX_VERSION_BUILD) "\0"
#define TAMVEX_COMPANY_NAME "Tamvex\0"
#define TAMVEX_PRODUCT_NAME "TamvexKit\0"
