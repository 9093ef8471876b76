// Camera texts that go into file names: the model name and serial number a camera reports
// are outside input, so they are made harmless before they name any file or folder.
#pragma once

#include <QString>

// `value` with '/', '\\', ':' and control characters replaced by '_'; a value of dots only
// (".", "..", ...) becomes "_". Anything else stays as it is.
QString safeFileNameField(const QString& value);
