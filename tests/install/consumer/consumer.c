/*
 * A program outside the kit, built against an installed SDK (pkg-config or
 * find_package): it prints one grey page on the first printer and says so.
 * Exit 0 when the page was sent, 1 with the failing step otherwise.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zylusb.h>
#include <zylusb_result.h>

/* Prints the failing step with its numeric code and the library's text for it, using an empty
   string when zylusb_resultText gives none, then closes the library and returns 1 so main can
   return it as the exit status. */
static int fail(const char *step, uint16_t code)
{
    const char *text = zylusb_resultText(code);
    fprintf(stderr, "consumer: %s failed: %u %s\n", step, (unsigned)code, text ? text : "");
    zylusb_close();
    return 1;
}

int main(void)
{
    uint16_t code = 0;
    if (!zylusb_open(&code)) return fail("zylusb_open", code);
    /* Both the return value and the code are checked: the selection counts as done only when the
       call returns 0 and the code is ZYLUSB_SUCCESS. */
    if (zylusb_selectPrinter(0, &code) != 0 || code != ZYLUSB_SUCCESS) return fail("zylusb_selectPrinter", code);

    uint8_t list[101] = {0};
    uint32_t length = sizeof list;
    /* The first byte of the list is taken as the entry count, so a count of 0 means there is no
       paper to choose. Code 0 is reported because this call gives no result code. */
    if (!zylusb_getPrinterInfo(PINFTAG_PAPER, list, &length) || list[0] == 0)
        return fail("zylusb_getPrinterInfo(PINFTAG_PAPER)", 0);
    uint8_t entry[10];
    /* Takes the first 10-byte entry after the count byte and sends it back to select that paper. */
    memcpy(entry, list + 1, sizeof entry);
    uint32_t entryLength = sizeof entry;
    if (!zylusb_setPrinterInfo(PINFTAG_PAPER, entry, &entryLength, &code))
        return fail("zylusb_setPrinterInfo(PINFTAG_PAPER)", code);
    /* Width and height are little-endian 16-bit fields; entry[1] = 0x40 and entry[2] = 0x06 give a
       width of 0x0640, which is 1600. */
    const uint32_t width = (uint32_t)(entry[1] | entry[2] << 8);
    const uint32_t height = (uint32_t)(entry[3] | entry[4] << 8);

    if (!zylusb_imageformat(3, 3, 8, width, height, &code)) return fail("zylusb_imageformat", code);
    uint16_t pageId = 0;
    if (!zylusb_startpage(&pageId, &code)) return fail("zylusb_startpage", code);
    uint8_t *line = malloc((size_t)width * 3);
    if (line == NULL) return fail("malloc", ZYLUSB_MEMORY_FULL);
    for (uint32_t y = 0; y < height; ++y) {
        memset(line, (int)(y * 255 / height), (size_t)width * 3);
        /* The size is set again for every line because it is passed by address to zylusb_write. */
        uint32_t size = width * 3;
        if (!zylusb_write(line, &size, &code)) {
            free(line);
            return fail("zylusb_write", code);
        }
    }
    free(line);
    if (!zylusb_endpage(&code)) return fail("zylusb_endpage", code);
    zylusb_close();
    printf("consumer: printed page %u (%u x %u)\n", (unsigned)pageId, (unsigned)width, (unsigned)height);
    return 0;
}
