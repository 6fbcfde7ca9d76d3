/* The operators' library (libfxops.so) as bytes of the module, mapped from a
   memory file once per instance (mlt/ops.cpp). */
    .section .rodata
    .balign 64
    .globl fxOpsImage
    .hidden fxOpsImage
fxOpsImage:
    .incbin FX_OPS_FILE
    .globl fxOpsImageEnd
    .hidden fxOpsImageEnd
fxOpsImageEnd:
    .section .note.GNU-stack,"",@progbits
