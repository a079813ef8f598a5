/* MVMODAL.COM, and MVSHOW.COM alike: one flat image that DOS loads at
   offset 100h of a segment, after the 256-byte program segment prefix.
   Code, data, BSS and stack all share that 64 KiB segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The segment past the end of the program's memory block, and the command
   tail, in the program segment prefix. */
psp_memory_end = 0x02;
psp_tail_length = 0x80;
psp_tail = 0x81;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    __image_end = .;

    /* Not in the file: the start-up code zeroes it. */
    .bss (NOLOAD) : {
        . = ALIGN(4);
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    .stack (NOLOAD) : {
        . += 4096;
        __stack_top = .;
    }

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors) *(.got .got.plt .plt .interp .dynamic)
    }
}

ASSERT(__image_end - 0x100 <= 8192, "the .COM is larger than 8 KiB")
ASSERT(__bss_end <= 0x10000, "code, data and BSS overflow the 64 KiB segment")
ASSERT(__stack_top <= 0x10000, "the stack overflows the 64 KiB segment")
