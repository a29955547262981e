# Writes a stand-in "nascar.exe" of 1 MiB: a recognisable text filler, so a
# patched site is easy to spot with a hex viewer. Never the real game.
set(line "TARNWICK DEMO: STAND-IN FOR NASCAR.EXE, NOT THE GAME.  \n")  # 56 bytes
string(REPEAT "${line}" 64 block)          # 3584 bytes
string(REPEAT "${block}" 292 body)         # 1046528 bytes
string(REPEAT "=" 2047 tail)
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${OUT}" "${body}${tail}\n")    # 1048576 bytes
