# Writes the text file IN as a C++ string constant SYMBOL into OUT.
file(READ ${IN} text)
set(delim "ORVANE_EMBED")
file(WRITE ${OUT} "extern const char* const ${SYMBOL};\nconst char* const ${SYMBOL} = R\"${delim}(${text})${delim}\";\n")
