"""The generated tables follow the public headers; errors carry the table's texts."""

from __future__ import annotations

import sys
from pathlib import Path

import pytest

TOOLS = Path(__file__).resolve().parent.parent / "tools"
sys.path.insert(0, str(TOOLS))

import generate_tables  # noqa: E402

import zylusb  # noqa: E402
from zylusb import errors  # noqa: E402


def test_generated_modules_match_the_headers():
    for path, text in generate_tables.generated_files().items():
        assert path.read_text() == text, f"{path.name} is out of date: run python/tools/generate_tables.py"


def test_result_parser_reads_a_second_list_and_refuses_a_code_twice():
    header = r'''
#define ZYLUSB_RESULT_CODES(X) \
    X(ZYLUSB_MEMORY_FULL, 1000, "Memory Full") \
    X(ZYLUSB_BUSY, 2100, "The printer is busy")

#define ZYLUSB_RESULT_CODES_OURS(X) \
    X(ZYLUSB_BUSY_INIT_1, 2101, "The printer is \"initialising\"") \
    X(ZYLUSB_USB_ERROR_1, 2601, "Bad " "parameter")
enum zylusb_result { ZYLUSB_USB_ERROR_FIRST = 2601, ZYLUSB_USB_ERROR_LAST = 2605 };
'''
    rows, ranges = generate_tables.parse_results(header)
    assert rows == [("ZYLUSB_MEMORY_FULL", 1000, "Memory Full"), ("ZYLUSB_BUSY", 2100, "The printer is busy"),
                    ("ZYLUSB_BUSY_INIT_1", 2101, 'The printer is "initialising"'),
                    ("ZYLUSB_USB_ERROR_1", 2601, "Bad parameter")]
    assert ranges == [("ZYLUSB_USB_ERROR", 2601, 2605)]
    twice = header.replace("2601, \"Bad", "2100, \"Bad")
    with pytest.raises(ValueError, match="2100"):
        generate_tables.parse_results(twice)
    with pytest.raises(ValueError):
        generate_tables.parse_results("#define SOMETHING_ELSE(X) X(A, 1, \"a\")")


def test_tag_parser_reads_the_enum_and_sizes_and_refuses_an_unknown_size():
    header = """
/* Sizes. */
#define ZYLUSB_LABEL_SIZE 23
enum zylusb_info_tag {
    /** Paper: PINFTAG_NOT_A_ROW = 9 in a comment is no row. */
    PINFTAG_PAPER = 0,
    PINFTAG_ERRLOG = 50
};
#define ZYLUSB_INFO_SIZE_PAPER 101
#define ZYLUSB_INFO_SIZE_UNIQUESTR ZYLUSB_LABEL_SIZE
"""
    tags, sizes = generate_tables.parse_tags(header)
    assert tags == [("PAPER", 0), ("ERRLOG", 50)]
    assert sizes == [("LABEL_SIZE", 23), ("INFO_SIZE_PAPER", 101), ("INFO_SIZE_UNIQUESTR", 23)]
    text = generate_tables.render_tags(tags, sizes)
    assert "    ERRLOG = 50" in text and "UNIQUESTR_SIZE = 23" in text and "LABEL_SIZE = 23" in text
    with pytest.raises(ValueError, match="ZYLUSB_SERIAL_SIZE"):
        generate_tables.parse_tags(header.replace("ZYLUSB_LABEL_SIZE\n", "ZYLUSB_SERIAL_SIZE\n"))
    with pytest.raises(ValueError, match="zylusb_info_tag"):
        generate_tables.parse_tags("#define ZYLUSB_LABEL_SIZE 23")


def test_enums_name_every_code_and_tag_of_the_headers():
    header = (generate_tables.SOURCE_ROOT / "include" / "zylusb_result.h").read_text()
    rows, ranges = generate_tables.parse_results(header)
    for name, code, _ in rows:
        assert zylusb.Result[name[len("ZYLUSB_"):]] == code
    for name, first, last in ranges:
        short = name[len("ZYLUSB_"):]
        assert (zylusb.Result[short + "_FIRST"], zylusb.Result[short + "_LAST"]) == (first, last)
    assert zylusb.Result.SUCCESS == 0 and zylusb.ZylusbError(zylusb.Result.NO_PAPER).code == 2305
    tags, _ = generate_tables.parse_tags((generate_tables.SOURCE_ROOT / "include" / "zylusb.h").read_text())
    assert {tag.name: int(tag) for tag in zylusb.InfoTag} == dict(tags)


def test_prototype_parser_types_out_pointers_and_buffers():
    header = """
ZYLUSB_API uint8_t *ZYLUSB_CALL zylusb_a(const char *name, uint32_t *rSize, uint16_t *rResult);
ZYLUSB_API uint16_t ZYLUSB_CALL zylusb_b(uint8_t ids[128]);
ZYLUSB_API void ZYLUSB_CALL zylusb_c(void);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_d(const int32_t *k, int32_t p,
                                            const void *data);
"""
    assert generate_tables.parse_prototypes(header) == [
        ("zylusb_a", "c_void_p", [("name", "c_char_p"), ("rSize", "POINTER(c_uint32)"),
                                  ("rResult", "POINTER(c_uint16)")]),
        ("zylusb_b", "c_uint16", [("ids", "c_void_p")]),
        ("zylusb_c", "None", []),
        ("zylusb_d", "c_int32", [("k", "c_void_p"), ("p", "c_int32"), ("data", "c_void_p")]),
    ]


@pytest.mark.parametrize("code, cls, text", [
    (2305, zylusb.PaperOutError, "No Paper"),
    (2306, zylusb.PrinterFaultError, "No Ink Ribbon"),
    (2309, zylusb.PrinterFaultError, "Cover Open"),
    (2100, zylusb.PrinterBusyError, "The printer is busy"),
    (2103, zylusb.PrinterBusyError, "Printer busy state 3"),
    (2210, zylusb.PrinterBusyError, "Printer busy state k"),
    (1500, zylusb.PrinterBusyError, "Printer is used by another process"),
    (2600, zylusb.CommunicationError, "USB communication error"),
    (2603, zylusb.CommunicationError, "The printer refused the command (reason 3)"),
    (2000, zylusb.PrinterNotFoundError, "The printer cannot be recognized"),
    (1006, zylusb.ZylusbError, "Parameter error"),
    (9999, zylusb.ZylusbError, None),
])
def test_each_code_raises_its_group_with_the_table_text(code, cls, text):
    error = zylusb.ZylusbError.from_code(code, "zylusb_x")
    assert type(error) is cls and isinstance(error, zylusb.ZylusbError)
    assert (error.code, error.text) == (code, text)
    assert str(code) in str(error) and "zylusb_x" in str(error)
    if text is not None:
        assert text in str(error)


def test_every_text_of_the_header_is_reachable():
    header = (generate_tables.SOURCE_ROOT / "include" / "zylusb_result.h").read_text()
    rows, _ = generate_tables.parse_results(header)
    assert rows, "the header lists no codes"
    for name, code, text in rows:
        assert zylusb.result_text(code) == text
        assert zylusb.result_name(code) == name
    assert zylusb.result_text(0) is None and zylusb.result_name(2102) == "ZYLUSB_BUSY_STATE_2"
    assert errors.ZylusbError(2305).text == "No Paper"
