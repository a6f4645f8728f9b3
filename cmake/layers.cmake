# The runtime folders, the layers bottom first: each includes only what comes before it, timeline
# and platform not each other (tests/layering/check_includes holds the folders to that). Both the
# Linux and the Windows build add them from this list.
set(ZEPPELUND_LAYERS timeline platform assets scenes host demo)
foreach(layer ${ZEPPELUND_LAYERS})
  add_subdirectory(${layer})
endforeach()
