# Synthesised utterances for the end-to-end decodes, the tuning and the decode benchmark, made
# once per build directory (a stamp per set) and reused by every later run.
#   eval sets: reserved voices, scoring only; train sets: training voices (digits- and commands-:
#   as many flite utterances as espeak-ng ones), tuning only.
#   -floors sets: the same voices with a dither floor, pink noise at 20 dB and a 300-3400 Hz channel
#   on every utterance (mivra-e2e-measure --voices eval-floors).
#   single-digits sets: one digit each, joined three at a time into the alignment test's file lists.
# Build with: cmake --build <dir> --target mivra_e2e_corpus
find_package(Python3 COMPONENTS Interpreter)
set(MIVRA_CORPUS_DIR ${CMAKE_BINARY_DIR}/corpus)
set(_corpus_script ${CMAKE_SOURCE_DIR}/tools/corpus/make_corpus.py)
set(_corpus_stamps)
# name voices words max_words count seed [floors]
set(_corpus_sets
    "digits-eval eval digits 4 200 4101"
    "commands-eval eval all 1 200 4102"
    "digits-train train digits 4 200 4111"
    "commands-train train all 1 200 4112"
    "digits-eval-floors eval digits 4 200 4101 floors"
    "commands-eval-floors eval all 1 200 4102 floors"
    "digits-train-floors train digits 4 200 4111 floors"
    "commands-train-floors train all 1 200 4112 floors"
    "single-digits-train train digits 1 30 4121"
    "single-digits-eval eval digits 1 30 4122")
foreach(_set ${_corpus_sets})
  separate_arguments(_fields UNIX_COMMAND "${_set}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _voices)
  list(GET _fields 2 _words)
  list(GET _fields 3 _max)
  list(GET _fields 4 _count)
  list(GET _fields 5 _seed)
  list(LENGTH _fields _field_count)
  set(_options)
  if(_name MATCHES "^(digits|commands)-train")
    list(APPEND _options --balance)
  endif()
  if(_field_count GREATER 6)
    list(APPEND _options --floor dither --floor pink:20 --channel band)
  endif()
  set(_stamp ${MIVRA_CORPUS_DIR}/${_name}/list.txt)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${Python3_EXECUTABLE} ${_corpus_script} --out ${MIVRA_CORPUS_DIR}/${_name} --count ${_count}
            --seed ${_seed} --voices ${_voices} --words ${_words} --max-words ${_max} --rates 16000,8000
            ${_options}
    DEPENDS ${_corpus_script}
    COMMENT "Synthesising the ${_name} corpus"
    VERBATIM)
  list(APPEND _corpus_stamps ${_stamp})
endforeach()
add_custom_target(mivra_e2e_corpus DEPENDS ${_corpus_stamps})
