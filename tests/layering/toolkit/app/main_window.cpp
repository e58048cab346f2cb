// Shared window code that includes a header of one toolkit.
#include "app/qt/qt_toolkit.h"
