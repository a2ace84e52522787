/*
 * Copies the settings one by one into the shared intlSettings; calling again overwrites every
 * field.
 */
#include "intl_settings.h"

#include "kernel.h"

IntlSettings intlSettings;

namespace {
constexpr const char* kIntl = "intl";

// The cast takes the low 16 bits as signed: 65535 becomes -1.
int readInt(const char* key) { return static_cast<short>(GetProfileInt(kIntl, key, 0)); }

template <int N>
void readText(const char* key, const char* defaultValue, char (&out)[N]) {
  GetProfileString(kIntl, key, defaultValue, out, N);
}
}  // namespace

void readIntlSettings() {
  intlSettings.iTime = readInt("iTime");
  intlSettings.iDate = readInt("iDate");
  intlSettings.iTLzero = readInt("iTLzero");
  readText("sTime", ":", intlSettings.sTime);
  readText("sDate", "-", intlSettings.sDate);
  readText("s1159", "am", intlSettings.s1159);
  readText("s2359", "pm", intlSettings.s2359);
  // Room for one character and the terminator; an empty entry leaves '\0', meaning no separator.
  char thousand[2] = {};
  GetProfileString(kIntl, "sThousand", ".", thousand, sizeof thousand);
  intlSettings.sThousand = thousand[0];
}
