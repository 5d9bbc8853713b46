// Kept apart from every JUCE header: Xlib's macros clash with JUCE's names.
#include "support/XErrors.h"

#include <X11/Xlib.h>

namespace
{
    int swallowError (Display*, XErrorEvent*)
    {
        return 0;
    }
}

void ignoreXErrors()
{
    XSetErrorHandler (swallowError);
}
