"""examples/watch_folder.py as a program against a virtual printer."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import numpy as np
from PIL import Image

PACKAGE_SOURCE = Path(__file__).resolve().parent.parent


def test_watch_folder_prints_each_photo_once_and_moves_it_aside(printers, tmp_path):
    vp = printers[1]
    folder = tmp_path / "drop"
    folder.mkdir()
    for k in range(2):
        pixels = np.full((1240, 1844, 3), 40 * k + 10, np.uint8)
        Image.fromarray(pixels).save(folder / f"photo{k}.png")
    (folder / "broken.jpg").write_bytes(b"not a photo")
    (folder / "notes.txt").write_text("left alone")

    before = vp.pages()
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_SOURCE))
    run = subprocess.run([sys.executable, str(PACKAGE_SOURCE / "examples" / "watch_folder.py"), str(folder),
                          "--serial", vp.serial, "--once"], capture_output=True, text=True, timeout=300, env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    lines = run.stdout.splitlines()
    assert lines[0].startswith(f"Watching {folder}") and len(lines) == 4, lines
    assert lines[1].startswith("broken.jpg: failed:")
    assert lines[2].startswith(f"photo0.png: printed on {vp.serial}, page ")
    assert lines[3].startswith(f"photo1.png: printed on {vp.serial}, page ")

    records = vp.wait_pages(before, 2)
    assert sorted(r["job"] for r in records) == sorted(int(line.split("page ")[1].split(",")[0]) & 0xFF
                                                       for line in lines[2:])
    assert sorted(p.name for p in (folder / "printed").iterdir()) == ["photo0.png", "photo1.png"]
    assert [p.name for p in (folder / "failed").iterdir()] == ["broken.jpg"]
    assert sorted(p.name for p in folder.iterdir()) == ["failed", "notes.txt", "printed"]
