# The README and the user's docs of the Windows zip (cmake -P, from the
# win_zip target of CMakeLists.txt):
#
#   -DSOURCE_DIR=...  the sources
#   -DDEST=...        the zip's folder: README.md goes there, DOCS to docs/
#   -DDOCS=a.md,b.png the files of docs/ that the zip holds
#
# Every other Markdown file of docs/ is for developers and stays out. In
# the README and the Markdown files copied, a list item whose link leads
# to a file left out is dropped, and any other such link becomes its plain
# text, so that no link of the zip points to nothing.

cmake_minimum_required(VERSION 3.20)

string(REPLACE "," ";" docs "${DOCS}")
file(GLOB all_docs RELATIVE ${SOURCE_DIR}/docs ${SOURCE_DIR}/docs/*.md)
set(left_out "")
foreach(doc ${all_docs})
  if(NOT doc IN_LIST docs)
    string(REGEX REPLACE "\\.md$" "" name "${doc}")
    list(APPEND left_out "${name}")
  endif()
endforeach()
string(REPLACE ";" "|" left_out_names "${left_out}")

function(copy_doc from to)
  if(from MATCHES "\\.md$" AND left_out_names)
    file(READ "${from}" text)
    set(target "\\((docs/)?(${left_out_names})\\.md(#[^)\n]*)?\\)")
    string(REGEX REPLACE "\n- \\[[^]\n]*\\]${target}[^\n]*" "" text "${text}")
    string(REGEX REPLACE "\\[([^]\n]*)\\]${target}" "\\1" text "${text}")
    file(WRITE "${to}" "${text}")
  else()
    file(COPY_FILE "${from}" "${to}")
  endif()
endfunction()

copy_doc(${SOURCE_DIR}/README.md ${DEST}/README.md)
foreach(doc ${docs})
  if(NOT EXISTS ${SOURCE_DIR}/docs/${doc})
    message(FATAL_ERROR "docs/${doc}, a file of the Windows zip, is missing")
  endif()
  copy_doc(${SOURCE_DIR}/docs/${doc} ${DEST}/docs/${doc})
endforeach()
