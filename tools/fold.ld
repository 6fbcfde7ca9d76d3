/* Folds a partial link of an operator into the three sections of its object
   image: code and read-only data, initialised data, zero-filled data. */
SECTIONS
{
  .text : { *(.text .text.* .rodata .rodata.* .data.rel.ro .data.rel.ro.*) }
  .data : { *(.data .data.*) }
  .bss : { *(.bss .bss.* COMMON) }
  /DISCARD/ : { *(.eh_frame) *(.comment) *(.note.*) }
}
