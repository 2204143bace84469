// Loads GDI+ from the system folder for the installer (see system_gdiplus.cpp).
#pragma once

namespace quivera {

// Must succeed before the first GDI+ call; false when the system has no usable GDI+.
bool LoadSystemGdiplus();

}  // namespace quivera
