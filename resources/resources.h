// The program's and the library's resources, parsed at start from the
// resource scripts embedded into the binaries (kept in the source tree as
// UTF-8, turned into Windows-1252 on load): string table, dialog templates,
// menu templates and icons.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct DialogItemTemplate {
  std::string className;                      // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR"
  std::string text;                           // Windows-1252; for an ICON control the icon's name
  std::uint16_t id = 0;                       // a label's -1 in the script reads 0xFFFF
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units; an ICON control may leave cx, cy 0
  std::uint32_t style = 0;                    // WS_* | control styles, the statement's defaults included
};

struct DialogTemplate {
  std::string name;  // upper case, e.g. "MAINDIALOG"
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;
  std::string caption;
  std::string menuName;
  std::string className;
  std::string fontName;  // empty: the system font
  std::uint16_t fontSize = 0;
  std::vector<DialogItemTemplate> items;
};

struct MenuItemTemplate {
  std::string text;  // with its '&' mnemonic and "\t" accelerator text
  std::uint16_t id = 0;
  std::uint16_t flags = 0;                 // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_DISABLED, MF_HELP ...
  std::vector<MenuItemTemplate> children;  // for MF_POPUP
};

struct MenuTemplate {
  std::string name;  // as in the script, e.g. "RVMenuS"
  std::vector<MenuItemTemplate> items;
};

struct IconResource {
  std::string name;  // e.g. "RVIcon"
  std::string file;  // the file named by the ICON statement
};

struct ResourceModule {
  std::map<std::uint16_t, std::string> strings;  // Windows-1252
  std::vector<DialogTemplate> dialogs;
  std::vector<MenuTemplate> menus;
  std::vector<IconResource> icons;

  const std::string* findString(std::uint16_t id) const;
  // Names compare ignoring case, as Windows compares resource names.
  const DialogTemplate* findDialog(std::string_view name) const;
  const MenuTemplate* findMenu(std::string_view name) const;
  const IconResource* findIcon(std::string_view name) const;
};

// Parses a resource script (UTF-8). False with a message naming the line in
// `error` ("line N: ...") when the script is malformed or holds a text that
// Windows-1252 cannot hold; `out` is then left as it was.
bool parseResourceScript(std::string_view utf8Script, ResourceModule& out, std::string* error);

// The embedded scripts, parsed on first use.
const ResourceModule& zekwinResources();
const ResourceModule& dirpikResources();

// String `id` of the program's table, Windows-1252; empty when there is none.
std::string zekwinString(std::uint16_t id);
