"""The launcher's menu screen as a user sees it, and checks of a screenshot against it."""
from screen_cells import VGA, DEFAULT_BG, hex_colour, ink_of, is_black, has_cursor

# Row -> (text, PC colour number); rows 1, 6, 10 and 12 are empty.
MENU_ROWS = {
    2: ("                            `Tarnwick for NASCAR'", 14),
    3: ("                                 Version 1.2", 14),
    4: ("                        Written by the Tarnwick crew.", 14),
    5: ("                         #17 Quillon Motorworks Team", 14),
    7: ("                             [1]  - Night racing", 1),
    8: ("                             [2]  - Snow Racing.", 15),
    9: ("                             [3]  - Normal Racing.", 7),
    11: ("                                 [Q]  - Quit", 12),
}
PROMPT_ROW, PROMPT_COL = 13, 35  # "?" in blinking yellow; the cursor two cells on
PROMPT_COLOUR = 14
ROWS, COLS = 25, 80


def text_rows():
    """The screen's expected text, rows 1..25, the prompt row as shown before any key."""
    rows = [""] * ROWS
    for r, (text, _) in MENU_ROWS.items():
        rows[r - 1] = text
    rows[PROMPT_ROW - 1] = " " * (PROMPT_COL - 1) + "?"
    return rows


def menu_present(image, grid):
    """True when every menu glyph is there in its colour and the cursor waits at the prompt."""
    for r, (text, colour) in MENU_ROWS.items():
        if row_problem(image, grid, r, text, VGA[colour]):
            return False
    return has_cursor(grid.cell(image, PROMPT_ROW, PROMPT_COL + 2))


def row_problem(image, grid, row, text, fg):
    """None if the row's glyphs are all inked in `fg` (its brightest pixels being `fg`)."""
    brightest = None
    for col, ch in enumerate(text, 1):
        if ch == " ":
            continue
        pixels = grid.cell(image, row, col)
        inks = [ink_of(p, fg) for p in pixels]
        if not any(t is not None and t > 0.6 for t in inks):
            return f"row {row} col {col} {ch!r}: no glyph in {hex_colour(fg)}"
        for p in pixels:
            if brightest is None or sum(p) > sum(brightest):
                brightest = p
    if brightest is not None and max(abs(a - b) for a, b in zip(brightest, fg)) > 48:
        return f"row {row}: colour {hex_colour(brightest)}, expected {hex_colour(fg)}"
    return None


def menu_problems(image, grid):
    """Every way the screen differs from the menu on black; [] when it is right."""
    problems = []
    glyph_cells = {}
    for r, (text, colour) in MENU_ROWS.items():
        p = row_problem(image, grid, r, text, VGA[colour])
        if p:
            problems.append(p)
        for col, ch in enumerate(text, 1):
            if ch != " ":
                glyph_cells[(r, col)] = VGA[colour]
    glyph_cells[(PROMPT_ROW, PROMPT_COL)] = VGA[PROMPT_COLOUR]  # may be in its dark phase
    stray = []
    for row in range(1, ROWS + 1):
        for col in range(1, COLS + 1):
            pixels = grid.cell(image, row, col)
            if not pixels:
                problems.append(f"row {row} col {col}: outside the window")
                return problems
            fg = glyph_cells.get((row, col))
            if fg is not None:
                bad = [p for p in pixels if not is_black(p) and ink_of(p, fg) is None]
            elif has_cursor(pixels):
                continue
            else:
                bad = [p for p in pixels if not is_black(p)]
            if bad:
                stray.append((row, col, bad[0]))
    if stray:
        rows = sorted({r for r, _, _ in stray})
        in_default = sum(1 for _, _, p in stray if max(abs(a - b) for a, b in
                                                        zip(p, DEFAULT_BG)) <= 24)
        first = ", ".join(f"r{r}c{c} {hex_colour(p)}" for r, c, p in stray[:3])
        problems.append(f"{len(stray)} cells not black in rows {rows[:8]}"
                        f"{'...' if len(rows) > 8 else ''} ({in_default} in the terminal's"
                        f" default background; first: {first})")
    return problems


def text_dump_problems(lines):
    """Differences of a terminal's own text dump (rows 1..25) from the menu."""
    want = text_rows()
    lines = (list(lines) + [""] * ROWS)[:ROWS]
    problems = []
    for i, (got, exp) in enumerate(zip(lines, want), 1):
        if i == PROMPT_ROW and got.rstrip() == "":
            continue  # the prompt in its dark phase
        if got.rstrip() != exp.rstrip():
            problems.append(f"text row {i}: {got.rstrip()!r}")
    return problems
