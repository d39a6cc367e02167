// The two message boxes: no owner window (the launcher has none), one OK
// button and the exclamation-mark icon; they differ in their titles.
#include "core/outcomes.h"

#include "platform/system.h"

void ShowNotice(const char* text)
{
    SysMessageBox(nullptr, text, kNoticeTitle, kBoxStyle);
}

void ShowErrorBox(const char* text)
{
    SysMessageBox(nullptr, text, kErrorTitle, kBoxStyle);
}
