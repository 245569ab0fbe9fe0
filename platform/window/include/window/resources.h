// Module resources: string tables, dialog templates and menus of one library,
// written as a small resource script, embedded in the library at build time
// (pelorin_embed_resources in cmake/Resources.cmake) and registered, parsed
// once, when the library loads. LoadString, LoadMenu and the dialog functions find them
// by the module's instance handle.
//
// Script (one statement a line, '#' starts a comment; texts in double quotes
// with \n, \t, \" and \\ escapes; numbers decimal or 0x hex):
//   STRING <id> "<text>"
//   DIALOG <id> <x> <y> <cx> <cy> [STYLE <n>] [EXSTYLE <n>] [CAPTION "<t>"] [FONT <pt> "<face>"]
//     CONTROL <id> "<class>" "<text>" <x> <y> <cx> <cy> [STYLE <n>] [EXSTYLE <n>]
//   END
//   MENU <id>
//     POPUP "<text>" ... END      (nests)
//     ITEM <id> "<text>" [CHECKED] [GRAYED] [DISABLED]
//     SEPARATOR
//   END
// Dialog geometry is in dialog units. A damaged script registers nothing and
// reports the line and what was wrong.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/winuser.h"

namespace window {

struct DialogItemTemplate {
  WORD id = 0;
  std::string className;  // "Button", "Edit", "ComboBox", "ListBox", "Static" or a registered class
  std::string text;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD style = 0;                     // WS_CHILD | WS_VISIBLE are added when created
  DWORD exStyle = 0;
};

struct DialogTemplate {
  UINT id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string caption;
  WORD pointSize = 0;
  std::string faceName;
  std::vector<DialogItemTemplate> items;
};

struct MenuTemplateItem {
  UINT flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED
  UINT id = 0;
  std::string text;
  std::vector<MenuTemplateItem> children;  // of a popup
};

struct ModuleResources {
  std::string name;  // the library's file name, as LoadLibrary would name it
  std::map<UINT, std::string> strings;
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, std::vector<MenuTemplateItem>> menus;
};

// Parses a resource script; on failure answers nothing and sets `error` to
// "line N: ...".
std::optional<ModuleResources> ParseResourceScript(std::string_view name, std::string_view script, std::string* error);

// Registers a module's resources and answers its instance handle (never
// null). A module registered again under its name keeps its first handle
// and its first resources.
HINSTANCE RegisterModuleResources(ModuleResources resources);
// Registers the module named `name` from a script; a damaged script
// registers an empty module and prints the parse error to standard error.
HINSTANCE RegisterModuleScript(std::string_view name, std::string_view script);
// The module of that name (case-blind, with or without ".dll"), or null.
HINSTANCE FindModule(std::string_view name);
const ModuleResources* ModuleResourcesOf(HINSTANCE instance);

std::optional<std::string> FindString(HINSTANCE instance, UINT id);
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name);
bool HasMenu(HINSTANCE instance, UINT id);

// The base units of a dialog made from this template: those of the font it
// names, or of the default font without one (window::DialogFontMeasurer).
// Four horizontal dialog units are one base unit x, eight vertical ones one
// base unit y.
SIZE DialogBaseUnitsOf(const DialogTemplate& t);

}  // namespace window
