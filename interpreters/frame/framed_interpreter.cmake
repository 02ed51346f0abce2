# olvex_framed_interpreter(TARGET …) takes the arguments of olvex_bundle() and adds the frame with its exports.
function(olvex_framed_interpreter target)
  olvex_bundle(${target} IDENTIFIER com.olvex.scan.${target} ${ARGN}
    EXPORTS INTInit INTClose INTRead INTWrite INTCheckPowerSavingFlag INTGetUSBError INTGetInterpreterError
      INTSetPreBufferReadFunc)
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/entry.cpp")
  target_link_libraries(${target} PRIVATE interpreter_frame)
endfunction()
