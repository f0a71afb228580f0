# Writes the text of IN into OUT as a C string constant named NAME, so a
# program can carry a script without reading it at run time.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "static const char ${NAME}[] = {${bytes}0x00};\n")
