/*
 * zylusb_devices.h - the USB printers of the ZYL-R7310 kit, written once as data.
 *
 * ZYLUSB_PRINTERS(X) expands X(vid, pid, mainte) once per printer the kit
 * accepts: vendor and product id as four lower-case hex digits, and 1 when
 * the maintenance library (libR7310Mainte.so) lists the printer too (the
 * photo library, libR7310usb.so, lists every row). The ids are written bare
 * so that one row gives both forms:
 *
 *     ZYLUSB_ID_TEXT(7d3a)         ->  "7d3a"
 *     ZYLUSB_ID_VALUE(7d3a)        ->  0x7d3a
 *     ZYLUSB_ID_KIND(7d3a, 0b57)   ->  0x7d3a0b57 (vendor id high, product id low)
 *
 * ZYLUSB_MAINTE_KIND(X) expands X(vid, pid) for the one printer whose kind
 * the maintenance library records for every printer it lists.
 *
 * Readers: the SDK's build settings, the USB broker (which printers it
 * serves) and the udev rule, which the build generates from the rows below.
 * Header-only, usable from C and C++.
 */
#ifndef ZYLUSB_DEVICES_H
#define ZYLUSB_DEVICES_H

#define ZYLUSB_PRINTERS(X) \
    X(7d3a, 0b52, 1)       \
    X(7d3a, 0b57, 1)       \
    X(4c81, 0e23, 0)

#define ZYLUSB_MAINTE_KIND(X)    X(7d3a, 0b57)

#define ZYLUSB_ID_TEXT(id)       #id
#define ZYLUSB_ID_VALUE(id)      0x##id
#define ZYLUSB_ID_KIND(vid, pid) ((ZYLUSB_ID_VALUE(vid) * 0x10000u) | ZYLUSB_ID_VALUE(pid))

#endif /* ZYLUSB_DEVICES_H */
