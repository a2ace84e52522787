/*
 * Turns the name of a window or control style, as a string, into its 32-bit number. The names and
 * values sit in one constant table built at compile time, so a lookup allocates nothing and
 * changes no state. A compile-time check guards the table's order, and lookupStyleName relies on
 * that order to halve its way to a candidate, which it then compares in full.
 */
#include "style_names.h"

#include <algorithm>
#include <array>

#include "winstyles.h"

namespace {

struct StyleName {
  std::string_view name;
  // Unsigned because WS_POPUP occupies the top bit. A value need not be a single bit: WS_CAPTION
  // combines WS_BORDER and WS_DLGFRAME, and the TYPEMASK entries are masks.
  std::uint32_t value;
};

// Sorted by name for the binary search below.
constexpr auto kStyleNames = std::to_array<StyleName>({
    {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_GROUPBOX", BS_GROUPBOX},
    {"BS_LEFTTEXT", BS_LEFTTEXT},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
    {"BS_TYPEMASK", BS_TYPEMASK},
    {"BS_USERBUTTON", BS_USERBUTTON},
    {"DS_ABSALIGN", DS_ABSALIGN},
    {"DS_LOCALEDIT", DS_LOCALEDIT},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_NOIDLEMSG", DS_NOIDLEMSG},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_SYSMODAL", DS_SYSMODAL},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
    {"ES_CENTER", ES_CENTER},
    {"ES_LEFT", ES_LEFT},
    {"ES_LOWERCASE", ES_LOWERCASE},
    {"ES_MULTILINE", ES_MULTILINE},
    {"ES_NOHIDESEL", ES_NOHIDESEL},
    {"ES_OEMCONVERT", ES_OEMCONVERT},
    {"ES_PASSWORD", ES_PASSWORD},
    {"ES_RIGHT", ES_RIGHT},
    {"ES_UPPERCASE", ES_UPPERCASE},
    {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
    {"LBS_HASSTRINGS", LBS_HASSTRINGS},
    {"LBS_MULTICOLUMN", LBS_MULTICOLUMN},
    {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
    {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
    {"LBS_NOREDRAW", LBS_NOREDRAW},
    {"LBS_NOTIFY", LBS_NOTIFY},
    {"LBS_OWNERDRAWFIXED", LBS_OWNERDRAWFIXED},
    {"LBS_OWNERDRAWVARIABLE", LBS_OWNERDRAWVARIABLE},
    {"LBS_SORT", LBS_SORT},
    {"LBS_STANDARD", LBS_STANDARD},
    {"LBS_USETABSTOPS", LBS_USETABSTOPS},
    {"LBS_WANTKEYBOARDINPUT", LBS_WANTKEYBOARDINPUT},
    {"SS_BLACKFRAME", SS_BLACKFRAME},
    {"SS_BLACKRECT", SS_BLACKRECT},
    {"SS_CENTER", SS_CENTER},
    {"SS_GRAYFRAME", SS_GRAYFRAME},
    {"SS_GRAYRECT", SS_GRAYRECT},
    {"SS_ICON", SS_ICON},
    {"SS_LEFT", SS_LEFT},
    {"SS_LEFTNOWORDWRAP", SS_LEFTNOWORDWRAP},
    {"SS_NOPREFIX", SS_NOPREFIX},
    {"SS_RIGHT", SS_RIGHT},
    {"SS_SIMPLE", SS_SIMPLE},
    {"SS_TYPEMASK", SS_TYPEMASK},
    {"SS_WHITEFRAME", SS_WHITEFRAME},
    {"SS_WHITERECT", SS_WHITERECT},
    {"WS_BORDER", WS_BORDER},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_CHILD", WS_CHILD},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_GROUP", WS_GROUP},
    {"WS_HSCROLL", WS_HSCROLL},
    {"WS_MAXIMIZE", WS_MAXIMIZE},
    {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
    {"WS_MINIMIZE", WS_MINIMIZE},
    {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
    {"WS_OVERLAPPED", WS_OVERLAPPED},
    {"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW},
    {"WS_POPUP", WS_POPUP},
    {"WS_POPUPWINDOW", WS_POPUPWINDOW},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_TABSTOP", WS_TABSTOP},
    {"WS_THICKFRAME", WS_THICKFRAME},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_VSCROLL", WS_VSCROLL},
});
// A new entry in the wrong place stops the build here; without this, the search could miss names
// that are in the table. The order is by character code, so digits come before letters, and a name
// comes before its own extensions: WS_MAXIMIZE, then WS_MAXIMIZEBOX.
static_assert(std::is_sorted(kStyleNames.begin(), kStyleNames.end(),
                             [](const StyleName& a, const StyleName& b) { return a.name < b.name; }));

}  // namespace

// The match is exact and case-sensitive. The optional keeps an unknown name apart from a style
// whose value is 0, such as WS_OVERLAPPED or ES_LEFT.
std::optional<std::uint32_t> lookupStyleName(std::string_view name) {
  const auto* it = std::lower_bound(kStyleNames.begin(), kStyleNames.end(), name,
                                    [](const StyleName& s, std::string_view n) { return s.name < n; });
  // The search yields the first entry not below the name, which need not be equal: "WS_MAX" lands
  // on WS_MAXIMIZE and is refused here. The end test must come first, since a name above the whole
  // table leaves no entry to read.
  if (it == kStyleNames.end() || it->name != name) return std::nullopt;
  return it->value;
}
