#include "app/main_window.h"

void TForm_DoreRod::bindConversionHandlers()
{
}
