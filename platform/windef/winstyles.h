// Window, dialog, control and menu style flags of Windows 3.0 (their values
// as Windows defines them). The resource loader maps the scripts' names to
// these; the window layer interprets them.
#pragma once

#include <cstdint>

// Window styles.
constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
// Takes the top bit of 32, so the value needs an unsigned or a wider type: held in 64 bits it is
// 2147483648, not a negative number.
constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_MINIMIZE = 0x20000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_DISABLED = 0x08000000;
constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr std::uint32_t WS_MAXIMIZE = 0x01000000;
// Both WS_BORDER and WS_DLGFRAME (0x00800000 | 0x00400000 = 0x00C00000). A test for a caption has
// to compare with the whole value, since masking with WS_CAPTION already gives nonzero for a
// border alone.
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_DLGFRAME = 0x00400000;
constexpr std::uint32_t WS_VSCROLL = 0x00200000;
constexpr std::uint32_t WS_HSCROLL = 0x00100000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
// Same bit as WS_MINIMIZEBOX, as WS_TABSTOP below is the same bit as WS_MAXIMIZEBOX. The value
// alone does not tell which is meant: on a control it is the group or tab stop mark, on a framed
// window the box in the caption.
constexpr std::uint32_t WS_GROUP = 0x00020000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
// Adds up to 0x00CF0000; WS_OVERLAPPED is zero and adds nothing, so its absence cannot be tested
// as a bit.
constexpr std::uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr std::uint32_t WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Dialog styles.
constexpr std::uint32_t DS_ABSALIGN = 0x01;
constexpr std::uint32_t DS_SYSMODAL = 0x02;
constexpr std::uint32_t DS_LOCALEDIT = 0x20;
// The script parser sets this bit itself when a dialog has a FONT statement.
constexpr std::uint32_t DS_SETFONT = 0x40;
constexpr std::uint32_t DS_MODALFRAME = 0x80;
constexpr std::uint32_t DS_NOIDLEMSG = 0x100;

// Button styles.
constexpr std::uint32_t BS_PUSHBUTTON = 0x00;
// The button types up to BS_AUTORADIOBUTTON are numbers, not bits to combine: BS_DEFPUSHBUTTON |
// BS_CHECKBOX is 0x03, which is BS_AUTOCHECKBOX.
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x01;
constexpr std::uint32_t BS_CHECKBOX = 0x02;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x03;
constexpr std::uint32_t BS_RADIOBUTTON = 0x04;
constexpr std::uint32_t BS_3STATE = 0x05;
constexpr std::uint32_t BS_AUTO3STATE = 0x06;
constexpr std::uint32_t BS_GROUPBOX = 0x07;
constexpr std::uint32_t BS_USERBUTTON = 0x08;
constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x09;
constexpr std::uint32_t BS_LEFTTEXT = 0x20;
// Cuts the type number out of a style before it is compared; BS_LEFTTEXT (0x20) lies outside the
// mask and can join any type.
constexpr std::uint32_t BS_TYPEMASK = 0x0F;

// Edit styles.
constexpr std::uint32_t ES_LEFT = 0x0000;
constexpr std::uint32_t ES_CENTER = 0x0001;
constexpr std::uint32_t ES_RIGHT = 0x0002;
constexpr std::uint32_t ES_MULTILINE = 0x0004;
constexpr std::uint32_t ES_UPPERCASE = 0x0008;
constexpr std::uint32_t ES_LOWERCASE = 0x0010;
constexpr std::uint32_t ES_PASSWORD = 0x0020;
constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr std::uint32_t ES_NOHIDESEL = 0x0100;
constexpr std::uint32_t ES_OEMCONVERT = 0x0400;

// Static styles.
constexpr std::uint32_t SS_LEFT = 0x00;
constexpr std::uint32_t SS_CENTER = 0x01;
constexpr std::uint32_t SS_RIGHT = 0x02;
constexpr std::uint32_t SS_ICON = 0x03;
constexpr std::uint32_t SS_BLACKRECT = 0x04;
constexpr std::uint32_t SS_GRAYRECT = 0x05;
constexpr std::uint32_t SS_WHITERECT = 0x06;
constexpr std::uint32_t SS_BLACKFRAME = 0x07;
constexpr std::uint32_t SS_GRAYFRAME = 0x08;
constexpr std::uint32_t SS_WHITEFRAME = 0x09;
constexpr std::uint32_t SS_SIMPLE = 0x0B;
constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x0C;
constexpr std::uint32_t SS_NOPREFIX = 0x80;
// The static types are numbers as well, so they are compared after masking; SS_NOPREFIX (0x80)
// stays outside.
constexpr std::uint32_t SS_TYPEMASK = 0x1F;

// List box styles.
constexpr std::uint32_t LBS_NOTIFY = 0x0001;
constexpr std::uint32_t LBS_SORT = 0x0002;
constexpr std::uint32_t LBS_NOREDRAW = 0x0004;
constexpr std::uint32_t LBS_MULTIPLESEL = 0x0008;
constexpr std::uint32_t LBS_OWNERDRAWFIXED = 0x0010;
constexpr std::uint32_t LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr std::uint32_t LBS_HASSTRINGS = 0x0040;
constexpr std::uint32_t LBS_USETABSTOPS = 0x0080;
constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr std::uint32_t LBS_MULTICOLUMN = 0x0200;
constexpr std::uint32_t LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr std::uint32_t LBS_EXTENDEDSEL = 0x0800;
// Mixes list box bits from the low word with window bits from the high word: 0x00A00003 in all.
constexpr std::uint32_t LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

// Menu flags.
constexpr std::uint16_t MF_INSERT = 0x0000;
// Shares 0x0080 with MF_HILITE and MF_END, just as MF_APPEND shares 0x0100 with MF_OWNERDRAW. The
// meaning depends on whether the value is an operation, an item state or a template flag.
constexpr std::uint16_t MF_CHANGE = 0x0080;
constexpr std::uint16_t MF_APPEND = 0x0100;
constexpr std::uint16_t MF_DELETE = 0x0200;
constexpr std::uint16_t MF_REMOVE = 0x1000;
constexpr std::uint16_t MF_BYCOMMAND = 0x0000;
constexpr std::uint16_t MF_BYPOSITION = 0x0400;
constexpr std::uint16_t MF_SEPARATOR = 0x0800;
constexpr std::uint16_t MF_ENABLED = 0x0000;
// A separate bit from MF_DISABLED; the parser sets this one for GRAYED and the other for INACTIVE.
constexpr std::uint16_t MF_GRAYED = 0x0001;
constexpr std::uint16_t MF_DISABLED = 0x0002;
constexpr std::uint16_t MF_UNCHECKED = 0x0000;
constexpr std::uint16_t MF_CHECKED = 0x0008;
constexpr std::uint16_t MF_STRING = 0x0000;
constexpr std::uint16_t MF_BITMAP = 0x0004;
constexpr std::uint16_t MF_OWNERDRAW = 0x0100;
constexpr std::uint16_t MF_POPUP = 0x0010;
constexpr std::uint16_t MF_MENUBARBREAK = 0x0020;
constexpr std::uint16_t MF_MENUBREAK = 0x0040;
constexpr std::uint16_t MF_HILITE = 0x0080;
constexpr std::uint16_t MF_HELP = 0x4000;
constexpr std::uint16_t MF_END = 0x0080;  // last item of a template level
