#include "gx/SystemErrorText.h"

#include <string.h>

namespace GxImp {

SystemErrorText::SystemErrorText(int errorNumber) : text(buffer) {
    buffer[0] = '\0';
    // GNU strerror_r may return a static text instead of filling the buffer.
    text = strerror_r(errorNumber, buffer, sizeof buffer);
    if (!text)
        text = buffer;
}

}  // namespace GxImp
