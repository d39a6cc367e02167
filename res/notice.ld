/* Layout of a notice library: the resources and nothing else. The standard
   script would add a constructor list to .text and an empty import
   directory; a library that is only ever read needs neither. The empty
   .reloc keeps the image relocatable (zero fixups), so that a loader that
   maps it as a program can still place it anywhere. */
SECTIONS
{
  . = __image_base__ + __section_alignment__;
  .rsrc BLOCK(__section_alignment__) : { *(.rsrc) *(SORT(.rsrc$*)) }
  .reloc BLOCK(__section_alignment__) : { *(.reloc) }
  /DISCARD/ : { *(*) }
}
