# The shipped dictionary with the pause word, as the demo's grammars are compiled with it.
file(READ ${IN} words)
file(WRITE ${OUT} "${words}-pau- -\n")
