// SMALL.COM: runs a .COM in a memory block too small for it, and tells
// whether it wrote past the block's end.
//
//   SMALL PROGRAM.COM ARGUMENTS...
//
// It shrinks its own block, leaves free only a block that DOSBox just loads
// the program into (its least for a .COM of that size, with 1 KiB more for
// the environment), takes all memory above that block as a guard, fills the
// guard with a pattern and runs the program with 4B00h, which puts it in the
// free block, right below the guard's arena header. Afterwards the header
// and the guard must be as they were. Ends with the program's ERRORLEVEL,
// or prints a line and ends with 4 when the program wrote into the guard,
// 5 when the stage could not be set. A program that wrote over the arena
// header may hang DOSBox when it ends instead.

    .code16
    .intel_syntax noprefix
    .text
    .globl start
start:
    mov sp, offset stack_top
    mov bx, offset loader_end + 15
    shr bx, 4
    mov ah, 0x4a                    // the loader's own block, no more
    int 0x21
    jc cannot_stage

    // The program's name, then the rest of the tail as its own tail.
    mov si, 0x81
skip_blanks:
    lodsb
    cmp al, ' '
    je skip_blanks
    cmp al, 9
    je skip_blanks
    mov di, offset program
copy_name:
    cmp al, ' '
    jbe name_done
    stosb
    lodsb
    jmp copy_name
name_done:
    mov byte ptr [di], 0
    dec si
    mov di, offset child_tail + 1
    xor cx, cx
copy_tail:
    lodsb
    cmp al, 0x0d
    je tail_done
    stosb
    inc cx
    jmp copy_tail
tail_done:
    mov byte ptr [di], 0x0d
    mov [child_tail], cl

    // Its size decides the room DOSBox needs to load it:
    // (size + 16) / 16 + 32 paragraphs, and 64 more for the environment.
    mov ax, 0x3d00
    mov dx, offset program
    int 0x21
    jc cannot_stage
    mov bx, ax
    mov ax, 0x4202
    xor cx, cx
    xor dx, dx
    int 0x21
    jc cannot_stage
    add ax, 16
    shr ax, 4
    add ax, 32 + 64
    mov [room], ax
    mov ah, 0x3e
    int 0x21

    // The room, then the guard: all the rest, just above it. Then the room
    // is let go again, for the program.
    mov bx, [room]
    mov ah, 0x48
    int 0x21
    jc cannot_stage
    mov [room_segment], ax
    mov bx, 0xffff
    mov ah, 0x48
    int 0x21                        // fails, with the largest block in BX
    mov ah, 0x48
    int 0x21
    jc cannot_stage
    mov [guard_segment], ax
    // The guard is checked up to 32 KiB into the program's segment, which
    // holds all that the program uses. Not up to 64 KiB: DOSBox itself
    // puts a word at offset FFFEh of a .COM's segment, where its stack
    // starts, however small the block.
    sub ax, [room_segment]
    shl ax, 4
    mov cx, 0x8000
    sub cx, ax
    mov [guard_length], cx
    mov ax, [room_segment]
    mov es, ax
    mov ah, 0x49
    int 0x21
    jc cannot_stage

    // The guard's header and the pattern over as much of the guard as the
    // program's segment could reach.
    mov ax, [guard_segment]
    dec ax
    mov ds, ax
    xor si, si
    push cs
    pop es
    mov di, offset saved_header
    mov cx, 16
    rep movsb
    push cs
    pop ds
    mov es, [guard_segment]
    xor di, di
    mov cx, [guard_length]
    mov al, 0xa5
    rep stosb
    push cs
    pop es

    // The program, in the room. 4B00h keeps no register but CS and IP.
    mov word ptr [exec_tail + 2], cs
    mov word ptr [exec_fcb1 + 2], cs
    mov word ptr [exec_fcb2 + 2], cs
    mov dx, offset program
    mov bx, offset exec_block
    mov [saved_sp], sp
    mov ax, 0x4b00
    int 0x21
    mov bx, cs
    mov ss, bx
    mov sp, cs:[saved_sp]
    mov ds, bx
    mov es, bx
    jc cannot_stage
    mov ah, 0x4d
    int 0x21
    mov [status], al

    // The guard as it was.
    mov ax, [guard_segment]
    dec ax
    mov ds, ax
    xor si, si
    mov di, offset saved_header
    mov cx, 16
    repe cmpsb
    push cs
    pop ds
    jne written
    mov es, [guard_segment]
    xor di, di
    mov cx, [guard_length]
    mov al, 0xa5
    repe scasb
    push cs
    pop es
    jne written
    mov al, [status]
    mov ah, 0x4c
    int 0x21

written:
    mov ah, 0x40
    mov bx, 1
    mov cx, offset written_line_end - written_line
    mov dx, offset written_line
    int 0x21
    mov ax, 0x4c04
    int 0x21

cannot_stage:
    push cs
    pop ds
    mov ah, 0x40
    mov bx, 1
    mov cx, offset stage_line_end - stage_line
    mov dx, offset stage_line
    int 0x21
    mov ax, 0x4c05
    int 0x21

written_line:
    .ascii "SMALL: the program wrote past its block\r\n"
written_line_end:
stage_line:
    .ascii "SMALL: cannot stage the run\r\n"
stage_line_end:

    .balign 2
exec_block:
    .word 0                         // a copy of this environment
exec_tail:
    .word child_tail, 0
exec_fcb1:
    .word 0x5c, 0
exec_fcb2:
    .word 0x6c, 0
room: .word 0
room_segment: .word 0
guard_segment: .word 0
guard_length: .word 0
saved_sp: .word 0
status: .byte 0
saved_header: .fill 16, 1, 0
program: .fill 128, 1, 0
child_tail: .fill 130, 1, 0
    .balign 2
    .fill 256, 1, 0
stack_top:
loader_end:
