// The `shot` command: a picture of part of the screen as a 24-bit BMP file,
// so that the same case can look at a window under the host's Wine and in
// the emulated guest, where no screen-grabbing tool of the host can reach.
#include "driver.h"

#include <stdio.h>

// Writes the screen rectangle to `path`; false when the screen cannot be
// read or the file cannot be written.
bool WriteScreenBitmap(const std::wstring &path, int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return false;
    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    bool ok = BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY) != 0;
    SelectObject(memory, old);

    int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels((size_t)stride * height);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    ok = ok && GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS) == height;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!ok)
        return false;

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + (DWORD)pixels.size();
    info.bmiHeader.biSizeImage = (DWORD)pixels.size();
    FILE *out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return false;
    ok = fwrite(&file, sizeof(file), 1, out) == 1 && fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
         fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return fclose(out) == 0 && ok;
}
