"""Printer-information tags (``zylusb_getPrinterInfo``/``zylusb_setPrinterInfo``)."""

# Tag numbers and the size of the block a read delivers.
PAPER, PAPER_SIZE = 0, 101
MODEL, MODEL_SIZE = 2, 48
ENGID, ENGID_SIZE = 3, 267
STATUS, STATUS_SIZE = 4, 24
ERRCODE, ERRCODE_SIZE = 7, 2
JOBSTATUS, JOBSTATUS_SIZE = 16, 18
EEPDATA, EEPDATA_SIZE = 26, 8
ERRLOG, ERRLOG_SIZE = 50, 61

PAPER_ENTRY_SIZE = 10
PAPER_ENTRIES_MAX = 10
ENGID_RECORD_SIZE = 38
ERRLOG_ENTRY_SIZE = 6
