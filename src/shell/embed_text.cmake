# Turns a text file into a C++ include holding it as a raw string literal.
file(READ ${INPUT} content)
file(WRITE ${OUTPUT} "inline constexpr std::string_view ${NAME} = R\"vantrel_embed(${content})vantrel_embed\";\n")
