// FormatFileInfo: the "size bytes, date, time" line of the overwrite question, in
// the user's locale, with fixed numeric forms when the locale cannot help.
#include <windows.h>
#include "extract/extract.h"
#include "report/messages.h"
#include "util/numfmt.h"

enum { DATE_TIME_SIZE = 50 };

void FormatFileInfo(char *output, const FILETIME *fileTime, uint64_t size)
{
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(fileTime, &local) || !FileTimeToSystemTime(&local, &st))
        ZeroMemory(&st, sizeof st);     // an unconvertible time shows as zeros, not as stack garbage

    char timeText[DATE_TIME_SIZE], dateText[DATE_TIME_SIZE], sizeText[NUMBER_TEXT_SIZE];
    if (!GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, NULL, timeText, DATE_TIME_SIZE))
        wsprintfA(timeText, "%d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, dateText, DATE_TIME_SIZE))
        wsprintfA(dateText, "%d.%d.%d", st.wDay, st.wMonth, st.wYear);
    FormatNumber(sizeText, (uint32_t)size, (uint32_t)(size >> 32));

    // The line can in theory outgrow the caller's 104 bytes with unusual
    // locale formats; it is cut there rather than written past the buffer.
    char line[NUMBER_TEXT_SIZE + 2 * DATE_TIME_SIZE + 16];
    wsprintfA(line, MessageTable[MSG_FILE_INFO], sizeText, dateText, timeText);
    lstrcpynA(output, line, FILE_INFO_SIZE);
}
