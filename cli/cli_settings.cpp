/*
 * Copies the settings a command needs into one plain structure; options on the command line can
 * then change that copy without touching the settings file.
 */
#include "cli_settings.h"

#include "cli_session.h"

namespace {

void showSettingsMessage(std::uint16_t id) { CliSession::showMessage(id); }

}  // namespace

CliSettings loadCliSettings() {
  SettingsValues values;
  readSettings(0, values);
  CliSettings settings;
  settings.completeCheck = values.options.completeCheck;
  settings.display.showNormalChanges = values.options.showNormalChanges;
  settings.display.showExcludedFiles = values.options.showExcludedFiles;
  settings.controlFile = values.controlFilePath;
  settings.virusIdFile = values.virusIdFilePath;
  const LockedLocalBlock masks = readListValue(kMasksKey, kDefaultMasks, kMaskReadMessages, showSettingsMessage);
  // The text is copied because the locked block ends with this function. Without a block the masks
  // stay empty.
  if (masks) settings.masks = masks.data();
  return settings;
}
