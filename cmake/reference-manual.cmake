# cmake -DTOOL=zeppelund-timeline -DVERSION=V -DOUTPUT=FILE -P reference-manual.cmake: the manual
# page zeppelund-timeline(5), the reference that `zeppelund-timeline --reference` prints, as
# preformatted text (the one description of the timeline language, in one place).
execute_process(COMMAND ${TOOL} --reference OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --reference failed: ${status}")
endif()
# roff: a backslash is written \e; a line starting with a dot or an apostrophe gets \& before it.
string(REPLACE "\\" "\\e" text "${text}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
file(WRITE ${OUTPUT} ".TH ZEPPELUND-TIMELINE 5 \"\" \"zeppelund ${VERSION}\" \"File formats\"
.SH NAME
zeppelund-timeline \\- the timeline of a Zeppelund show: its scenes, parameters, pictures, files and syntax
.SH DESCRIPTION
A show's timeline text (timeline.txt) is compiled by
.BR zeppelund-timeline (1)
into the track files the show plays. What follows is what
.B zeppelund-timeline --reference
prints.
.PP
.nf
${text}.fi
.SH SEE ALSO
.BR zeppelund-timeline (1),
.BR zeppelund-rehearse (1),
.BR zeppelund (1)
")
