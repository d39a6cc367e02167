// The double-byte code pages (932, 936, 949, 950) through the system's own
// converter: iconv on Linux, MultiByteToWideChar and WideCharToMultiByte in
// the Windows build. Neither table is copied here.
#include "tools/mediacheck/text/text_encoding.h"

#include "platform/sim/sim.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

bool IsDoubleByteCodePage(uint32_t codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

#ifdef _WIN32

std::string WideToCodePage(std::u16string_view text, uint32_t codePage, bool& lost)
{
    lost = false;
    if (text.empty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    int length = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    int needed = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        lost = true;
        return std::string(text.size(), '?');
    }
    std::string bytes(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), needed, nullptr, &usedDefault);
    lost = usedDefault != FALSE;
    return bytes;
}

std::u16string CodePageToWide(std::string_view bytes, uint32_t codePage)
{
    if (bytes.empty())
        return {};
    int length = static_cast<int>(bytes.size());
    int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0)
        return std::u16string(bytes.size(), u'\uFFFD');
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(wide.data()), needed);
    return wide;
}

#else

namespace {

// One character through iconv: false when the target cannot spell it or the
// source is no character.
bool ConvertOne(const char* to, const char* from, std::string_view in, std::string& out)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string source(in);
    char buffer[16];
    char* input = source.data();
    size_t inputLeft = source.size();
    char* output = buffer;
    size_t outputLeft = sizeof buffer;
    size_t result = iconv(converter, &input, &inputLeft, &output, &outputLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inputLeft != 0)
        return false;
    out.assign(buffer, static_cast<size_t>(output - buffer));
    return true;
}

std::string IconvName(uint32_t codePage)
{
    return "CP" + std::to_string(codePage);
}

}  // namespace

std::string WideToCodePage(std::u16string_view text, uint32_t codePage, bool& lost)
{
    lost = false;
    std::string name = IconvName(codePage);
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        // A surrogate pair is one character.
        size_t units = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                        text[i + 1] < 0xE000)
                           ? 2
                           : 1;
        std::string in;
        for (size_t u = 0; u < units; ++u) {
            in += static_cast<char>(text[i + u] & 0xFF);
            in += static_cast<char>(text[i + u] >> 8);
        }
        i += units;
        // Only a character that comes back unchanged is spelled: iconv maps
        // some to a look-alike of the code page (U+301C WAVE DASH to the
        // byte pair that reads back as U+FF5E), where Windows, asked for no
        // best fit, spells '?'.
        std::string spelled;
        std::string back;
        if (ConvertOne(name.c_str(), "UTF-16LE", in, spelled) && ConvertOne("UTF-16LE", name.c_str(), spelled, back) &&
            back == in) {
            bytes += spelled;
        } else {
            bytes += '?';
            lost = true;
        }
    }
    return bytes;
}

std::u16string CodePageToWide(std::string_view bytes, uint32_t codePage)
{
    std::string name = IconvName(codePage);
    std::u16string wide;
    for (size_t i = 0; i < bytes.size();) {
        size_t length = i + 1 < bytes.size() && SimIsLeadByte(static_cast<uint16_t>(codePage), bytes[i]) ? 2 : 1;
        std::string units;
        if (ConvertOne("UTF-16LE", name.c_str(), bytes.substr(i, length), units) && units.size() >= 2) {
            for (size_t u = 0; u + 1 < units.size(); u += 2)
                wide += static_cast<char16_t>(static_cast<unsigned char>(units[u]) |
                                              static_cast<unsigned char>(units[u + 1]) << 8);
        } else {
            wide += u'\uFFFD';
        }
        i += length;
    }
    return wide;
}

#endif
