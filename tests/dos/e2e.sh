#!/usr/bin/env bash
# End to end under DOSBox: every case runs MVMODAL.COM or MVSHOW.COM from one
# batch file in one DOSBox start, with its output redirected to a file and its
# ERRORLEVEL written to another. Then each case's output (CR LF and all), exit
# status and every byte of its image are checked here.
#
#   e2e.sh MVMODAL.COM MVSHOW.COM VERSION SMALL.COM
#
# VERSION, the project's, stands in the usage texts' notice line; SMALL.COM
# runs a tool in a memory block too small for it (small_block.S).
set -euo pipefail
com=$1 show_com=$2 version=$3 small_com=$4
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
drive=$scratch/c            # DOSBox's C:
mkdir -p "$drive/IMG" "$drive/OUT" "$scratch/home" "$scratch/orig"
cp "$com" "$drive/MVMODAL.COM"
cp "$show_com" "$drive/MVSHOW.COM"
cp "$small_com" "$drive/SMALL.COM"
# What SMALL.COM must catch: a program of 10 bytes that writes a byte 8 KiB
# into its segment, past the block it gets, and ends with status 0:
# mov byte [2000h], 0; mov ax, 4C00h; int 21h.
printf '\xc6\x06\x00\x20\x00\xb8\x00\x4c\xcd\x21' >"$drive/WRITER.COM"
cp "$here/dosbox.conf" "$scratch/dosbox.conf"

# The usage texts, written out here rather than taken from the tools'
# sources, so that a slip in either shows; with DOS line ends.
notice="MVMODAL $version (c) 2026 The MVMODAL developers, MIT licence"
rule=$(printf '=%.0s' {1..66})
printf '%s\r\n' "" "MarloVane modal selector ...." "$notice" "$rule" "" "[USAGE]" "" \
    "MVMODAL ImageFile Modal" "" "Arguments:" "ImageFile  Image file name" \
    "Model      One of following choices:" \
    "           MarloVane, KR4, KR8, LR8, MR4, MR8, NR4, NR8" >"$scratch/usage.expected"
printf '%s\r\n' "" "MarloVane modal viewer ...." "MVSHOW ${notice#MVMODAL }" "$rule" "" "[USAGE]" "" \
    "MVSHOW [--] ImageFile..." "MVSHOW --help | --version" "" \
    "Prints the model each ImageFile is stamped for, one line per image:" \
    "ImageFile: Model, or ImageFile: unknown code 0xXXXXXXXX" >"$scratch/show-usage.expected"

# No terminal and no standard input (setsid, </dev/null below), a home of its
# own for DOSBox's settings folder, and a timeout.
# Read-only files mean nothing to root: DOSBox runs as nobody when it can.
as_user=()
read_only=yes
if ((EUID == 0)); then
    nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if "${nobody[@]}" true 2>/dev/null; then
        as_user=("${nobody[@]}")
    else
        read_only="no: running as root and setpriv cannot switch to user 65534"
    fi
fi

batch=$drive/RUN.BAT
: >"$batch"
names=() ids=() statuses=() outputs=() afters=() skipped=()
count=0

# Sparse images stand for those of 2 GiB and more: nothing is written but a
# few 4 KiB windows, so they take no room and no time.
sparse=yes
truncate -s 1G "$scratch/sparse.probe"
if (($(stat -c %b "$scratch/sparse.probe") > 2048)); then
    sparse="no: the scratch file system keeps no holes"
fi
rm -f "$scratch/sparse.probe"

# A full disk, DOSBox's D:: a small tmpfs mounted in a mount namespace of
# DOSBox's own (full_disk.sh), filled up. Its images are staged in full-in
# and come back in full-out.
full_disk=yes
mkdir -p "$scratch/full" "$scratch/full-in" "$scratch/full-out"
if ((EUID != 0)); then
    full_disk="no: mounting the full disk needs root"
elif ! unshare -m mount -t tmpfs -o size=64k mvmodal-probe "$scratch/full" 2>/dev/null; then
    full_disk="no: unshare -m cannot mount a tmpfs here"
fi

# An overlay, DOSBox's E:: the host folder overlay-lower under an empty
# overlay-upper, mounted in DOSBox's mount namespace (overlay_disk.sh). What
# a tool opens for writing there is copied up, written or not: a refused
# image must leave overlay-upper empty.
overlay=yes
mkdir -p "$scratch/overlay" "$scratch/overlay-lower" "$scratch/overlay-upper" "$scratch/overlay-work"
if ((EUID != 0)); then
    overlay="no: mounting an overlay needs root"
elif ! unshare -m mount -t overlay mvmodal-probe -o "lowerdir=$scratch/overlay-lower,upperdir=$scratch/overlay-upper,workdir=$scratch/overlay-work" "$scratch/overlay" 2>/dev/null; then
    overlay="no: unshare -m cannot mount an overlay here"
fi
rm -rf "$scratch/overlay-work" && mkdir "$scratch/overlay-work"

# A FAT floppy image, DOSBox's A:, whose files DOSBox's own FAT code serves,
# by DOS's rules rather than the host's: an open there matches wildcards, and
# a read-only file opens for writing all the same. mtools makes it and reads
# it back.
fat=$scratch/fat.img
export MTOOLS_SKIP_CHECK=1
fat_disk=yes
if ! command -v mformat >/dev/null; then
    fat_disk="no: mtools is not installed"
else
    mformat -C -i "$fat" -f 1440 ::
fi

# sparse_windows SIZE: the offsets of the 4 KiB windows that hold data in a
# sparse image of SIZE bytes: its start, its end and, at 4 GiB or more, where
# its size modulo 4 GiB would put the field.
sparse_windows() {
    local size=$1 wrapped=$(($1 % (1 << 32)))
    {
        echo 0
        echo $((size - 4096))
        if ((size >= 1 << 32 && wrapped >= 8)); then
            echo $(((wrapped - 8) / 4096 * 4096))
        fi
    } | sort -nu
}

window() { dd if="$1" bs=4096 iflag=skip_bytes skip="$2" count=1 status=none; }

# put_field IMAGE HEX: the 4 bytes of HEX (a8000001) into the code field of
# IMAGE, 8 bytes before its end.
put_field() {
    local image=$1 hex=$2 size
    size=$(stat -c %s "$image")
    printf "\\x${hex:0:2}\\x${hex:2:2}\\x${hex:4:2}\\x${hex:6:2}" |
        dd of="$image" bs=1 oflag=seek_bytes seek=$((size - 8)) conv=notrunc status=none
}

# make_sparse IMAGE SIZE ORIG [HEX]: random windows in a hole of SIZE bytes,
# with HEX in the code field if given; ORIG.N keeps the window at N,
# ORIG.blocks the blocks the image takes.
make_sparse() {
    local image=$1 size=$2 orig=$3 field=${4:-} offset
    truncate -s "$size" "$image"
    for offset in $(sparse_windows "$size"); do
        head -c 4096 /dev/urandom |
            dd of="$image" bs=4096 oflag=seek_bytes seek="$offset" conv=notrunc status=none
    done
    [[ -z $field ]] || put_field "$image" "$field"
    for offset in $(sparse_windows "$size"); do
        window "$image" "$offset" >"$orig.$offset"
    done
    stat -c %b "$image" >"$orig.blocks"
}

# The tool the cases run, until a section says otherwise.
tool=MVMODAL.COM

# queue NAME ID TAIL STATUS OUTPUT AFTER [BEFORE]: one run of the tool in the
# batch, after the batch line BEFORE if given.
queue() {
    local name=$1 id=$2 tail=$3 status=$4 output=$5 after=$6 before=${7:-}
    # The redirection of an IF line happens whether or not it holds, so each
    # level that holds appends a line: the status is the count less one.
    {
        [[ -z $before ]] || printf '%s\r\n' "$before"
        printf '%s%s > OUT\\%s.TXT\r\n' "$tool" "${tail:+ $tail}" "$id"
        for level in 0 1 2 3 4; do
            printf 'IF ERRORLEVEL %d ECHO %d >> OUT\\%s.ST\r\n' "$level" "$level" "$id"
        done
    } >>"$batch"
    names+=("$name") ids+=("$id") statuses+=("$status") outputs+=("$output") afters+=("$after")
}

next_id() {
    count=$((count + 1))
    printf -v id 'C%03d' "$count"
}

# add NAME SIZE TAIL STATUS OUTPUT AFTER [MODE...]
#   SIZE    bytes of a fresh image IMG\Cnnn.BIN, sparse:SIZE for a sparse
#           one, or - for none
#   TAIL    the command tail; @ stands for IMG\Cnnn.BIN, % for c:\img\cnnn.bin
#   OUTPUT  - (nothing), usage, show-usage, open:PATH, short:PATH, write:PATH,
#           read:PATH, memory (too little of it), or lines:LINE|LINE...
#           (MVSHOW's lines); @ and % as in TAIL
#   AFTER   a code in hex (the image holds it), = (unchanged),
#           absent (no IMG\Cnnn.BIN), absent:DIR, or - (nothing to check)
#   MODE    read-only: the image's host file may not be written;
#           field:HEX: the image's code field holds those 4 bytes (a8000001);
#           stamp:KEYWORD: MVMODAL.COM stamps the image with KEYWORD first,
#           in the batch
# Sets image to the case's image as the batch names it.
add() {
    local name=$1 size=$2 tail=$3 status=$4 output=$5 after=$6
    local read_only_image=no field= stamp= word
    for word in "${@:7}"; do
        case $word in
        read-only) read_only_image=yes ;;
        field:*) field=${word#field:} ;;
        stamp:*) stamp=${word#stamp:} ;;
        esac
    done
    local id
    next_id
    image="IMG\\$id.BIN"
    if [[ $read_only_image == yes && $read_only != yes ]]; then
        skipped+=("$name (${read_only#no: })")
        return
    fi
    if [[ $size == sparse:* && $sparse != yes ]]; then
        skipped+=("$name (${sparse#no: })")
        return
    fi
    local lower="c:\\img\\${id,,}.bin"
    tail=${tail//@/$image} tail=${tail//%/$lower}
    output=${output//@/$image} output=${output//%/$lower}
    if [[ $size == sparse:* ]]; then
        make_sparse "$drive/IMG/$id.BIN" "${size#sparse:}" "$scratch/orig/$id" "$field"
        after=$size:$after
    elif [[ $size != - ]]; then
        head -c "$size" /dev/urandom >"$scratch/orig/$id"
        [[ -z $field ]] || put_field "$scratch/orig/$id" "$field"
        cp "$scratch/orig/$id" "$drive/IMG/$id.BIN"
        [[ $read_only_image == yes ]] && chmod 444 "$drive/IMG/$id.BIN"
    fi
    queue "$name" "$id" "$tail" "$status" "$output" "$after" "${stamp:+MVMODAL.COM $image $stamp > NUL}"
}

# add_folder NAME FILES TAIL STATUS OUTPUT
#   FILES   FILE:AFTER ...: 64-byte files under their host names (FOLDER/NAME
#           for one in a folder) in a folder Cnnn of their own, each to hold
#           a code or be unchanged (=) afterwards; # in TAIL and OUTPUT
#           stands for Cnnn
add_folder() {
    local name=$1 files=$2 tail=$3 status=$4 output=$5 file
    local id
    next_id
    for file in $files; do
        mkdir -p "$(dirname "$drive/$id/${file%:*}")" "$(dirname "$scratch/orig/$id/${file%:*}")"
        head -c 64 /dev/urandom >"$scratch/orig/$id/${file%:*}"
        cp "$scratch/orig/$id/${file%:*}" "$drive/$id/${file%:*}"
    done
    queue "$name" "$id" "${tail//#/$id}" "$status" "${output//#/$id}" "folder:$files"
}

# add_fat NAME FILES TAIL STATUS OUTPUT [field:HEX]
#   FILES   FILE:AFTER[:r] ...: 64-byte files in a folder Cnnn of their own on
#           the FAT image, each to hold a code or be unchanged (=)
#           afterwards; :r gives one the read-only attribute, which it must
#           keep; # in TAIL and OUTPUT stands for Cnnn
#   field:HEX  every file's code field holds those 4 bytes
add_fat() {
    local name=$1 files=$2 tail=$3 status=$4 output=$5 field= file
    [[ ${6:-} == field:* ]] && field=${6#field:}
    local id
    next_id
    if [[ $fat_disk != yes ]]; then
        skipped+=("$name (${fat_disk#no: })")
        return
    fi
    mmd -i "$fat" "::/$id"
    mkdir -p "$scratch/orig/$id"
    for file in $files; do
        IFS=: read -r file _ flag <<<"$file"
        head -c 64 /dev/urandom >"$scratch/orig/$id/$file"
        [[ -z $field ]] || put_field "$scratch/orig/$id/$file" "$field"
        mcopy -i "$fat" "$scratch/orig/$id/$file" "::/$id/$file"
        [[ $flag != r ]] || mattrib -i "$fat" +r "::/$id/$file"
    done
    queue "$name" "$id" "${tail//#/$id}" "$status" "${output//#/$id}" "fat:$files"
}

# add_full NAME LAYOUT TAIL STATUS OUTPUT AFTER: a fresh image D:\Cnnn.BIN on
# the full disk, @ in TAIL and OUTPUT, AFTER as for add.
#   LAYOUT  hole: 64 KiB, of which only the first 4 KiB hold data, so that
#           the field lies in a hole and writing it needs a block the disk
#           does not have; data: 4 KiB that all hold data
add_full() {
    local name=$1 layout=$2 tail=$3 status=$4 output=$5 after=$6
    local id
    next_id
    if [[ $full_disk != yes ]]; then
        skipped+=("$name (${full_disk#no: })")
        return
    fi
    local image="D:\\$id.BIN"
    head -c 4096 /dev/urandom >"$scratch/orig/$id"
    [[ $layout == data ]] || truncate -s 64K "$scratch/orig/$id"
    cp --sparse=always "$scratch/orig/$id" "$scratch/full-in/$id.BIN"
    queue "$name" "$id" "${tail//@/$image}" "$status" "${output//@/$image}" "full:$after"
}

# add_overlay NAME SIZE TAIL STATUS OUTPUT AFTER: a fresh image E:\Cnnn.BIN
# of SIZE bytes (- for a folder) in the overlay's lower layer, @ in TAIL
# and OUTPUT. The lower
# layer's file stays as it was; AFTER is the code that the copy in the upper
# layer holds, or = when nothing may be copied up.
add_overlay() {
    local name=$1 size=$2 tail=$3 status=$4 output=$5 after=$6
    local id
    next_id
    if [[ $overlay != yes ]]; then
        skipped+=("$name (${overlay#no: })")
        return
    fi
    local image="E:\\$id.BIN"
    if [[ $size == - ]]; then
        mkdir "$scratch/overlay-lower/$id.BIN"
    else
        head -c "$size" /dev/urandom >"$scratch/orig/$id"
        cp "$scratch/orig/$id" "$scratch/overlay-lower/$id.BIN"
    fi
    queue "$name" "$id" "${tail//@/$image}" "$status" "${output//@/$image}" "overlay:$after"
}

# Every keyword in its table spelling, lower, upper and swapped case.
declare -A codes=([MarloVane]=b8 [KR4]=a4 [KR8]=a8 [LR8]=c8 [MR4]=d4 [MR8]=d8 [NR4]=e4 [NR8]=e8)
for keyword in MarloVane KR4 KR8 LR8 MR4 MR8 NR4 NR8; do
    declare -A seen=()
    for spelling in "$keyword" "${keyword,,}" "${keyword^^}" "${keyword~~}" "${keyword~}"; do
        [[ -n ${seen[$spelling]:-} ]] && continue
        seen[$spelling]=1
        add "keyword $spelling" 64 "@ $spelling" 0 - "${codes[$keyword]}"
    done
    unset seen
done

# Near misses: the usage text, and the image untouched.
add "prefix KR" 64 '@ KR' 2 usage =
add "KR9" 64 '@ KR9' 2 usage =
add "KR8X" 64 '@ KR8X' 2 usage =
add "MarloVan" 64 '@ MarloVan' 2 usage =
add "MarloVanee" 64 '@ MarloVanee' 2 usage =
add "quoted trailing blank" 64 '@ "KR8 "' 2 usage =
add "quoted leading blank" 64 '@ " KR8"' 2 usage =
add "empty keyword" 64 '@ ""' 2 usage =
add "R with bit 7 set" 64 $'@ K\xd28' 2 usage =
add "code page 437 letter" 64 $'@ MarloVan\x82' 2 usage =
# DOSBox's shell pairs the quotes of a line too: an odd count would hide
# the redirection.
add "escaped quotes kept" 64 '@ \"KR8\"' 2 usage =

# Argument counts.
add "no arguments" 64 '' 2 usage =
add "one argument" 64 '@' 2 usage =
add "three arguments" 64 '@ KR8 KR8' 2 usage =
add "both in one quoted argument" 64 '"@ KR8"' 2 usage =
add "unknown keyword, missing file" - '@ KR9' 2 usage absent

# Quotes, blanks and tabs.
add "quoted arguments" 64 '"@" "kr8"' 0 - a8
add "quotes inside a keyword" 64 '@ K"R"8' 0 - a8
add "runs of blanks and tabs" 64 $'   @ \t \t  NR4 \t  ' 0 - e4
add "tabs only" 64 $'\t@\tMR8\t' 0 - d8

# Sizes.
add "8-byte image" 8 '@ KR8' 0 - a8
add "9-byte image" 9 '@ LR8' 0 - c8
for size in 0 1 2 3 4 5 6 7; do
    add "$size-byte image" "$size" '@ KR8' 1 short:@ =
done
add "image over 64 KiB" 70000 '@ MR4' 0 - d4
add "image over 128 KiB" 131083 '@ NR8' 0 - e8
# Beyond 2 GiB, as sparse images. DOS positions are 32 bits wide: an image
# of 4 GiB or more has no end the tool can reach, and nothing in it changes.
add "image of 2 GiB" sparse:$((1 << 31)) '@ KR8' 0 - a8
add "image of 3 GiB" sparse:$((3 << 30)) '@ MR8' 0 - d8
add "image of 4 GiB less 1" sparse:$(((1 << 32) - 1)) '@ NR4' 0 - e4
add "image of 4 GiB and 4 bytes" sparse:$(((1 << 32) + 4)) '@ KR8' 1 write:@ =
add "image of 4 GiB and 100 bytes" sparse:$(((1 << 32) + 100)) '@ KR8' 1 write:@ =
add "image of 7 GiB" sparse:$((7 << 30)) '@ KR8' 1 write:@ =

# What cannot be opened.
add "missing file" - '@ kr8' 1 open:@ absent
add "missing folder" - 'NODIR\IMAGE.BIN kr8' 1 'open:NODIR\IMAGE.BIN' absent:NODIR
add "directory" - 'IMG kr8' 1 open:IMG -
add "NUL" - 'NUL kr8' 1 open:NUL -
add "CON" - 'CON kr8' 1 open:CON -
add "nul with a folder" - 'IMG\nul kr8' 1 'open:IMG\nul' -
add "read-only file" 64 '@ kr8' 1 open:@ = read-only

# Paths as typed.
add "drive letter, lower case" 64 '% mr8' 0 - d8
add "drive letter, backslashes" 64 'C:\@ nr4' 0 - e4
add "lower-case path echoed" - '% kr8' 1 open:% absent
add "quoted path echoed unquoted" - '"@" kr8' 1 open:@ absent
# The most a command tail holds before its CR.
long=$(printf 'LONGNAME\\%.0s' {1..13})X.BI
add "a tail of 126 bytes echoed whole" - "$long kr8" 1 "open:$long" absent:LONGNAME

# Names that are not 8.3: DOS would cut them to 8.3 and open another file.
add_folder "long name beside its 8.3 cut" 'firmware.bin:= firmware_v2_final.bin:=' \
    '#\firmware_v2_final.bin KR8' 1 'open:#\firmware_v2_final.bin'
add_folder "long extension beside its 8.3 cut" 'A.BIN:= A.BINARY:=' '#\A.BINARY KR8' 1 'open:#\A.BINARY'
add_folder "trailing backslash" 'X.BIN:=' '#\X.BIN\ KR8' 1 'open:#\X.BIN\'
add_folder "trailing dot" 'X:=' '#\X. KR8' 1 'open:#\X.'
add_folder "trailing dot part" 'X.BIN:=' '#\X.BIN\. KR8' 1 'open:#\X.BIN\.'
add_folder "quoted blank" 'AB.BIN:=' '"#\A B.BIN" KR8' 1 'open:#\A B.BIN'
add_folder "long folder name beside its 8.3 cut" 'firmware/X.BIN:= firmware_old/X.BIN:=' \
    '#\firmware_old\X.BIN KR8' 1 'open:#\firmware_old\X.BIN'
# Paths DOS takes as typed, and those left to it, which open no other file.
add_folder "8.3 alias of a long name" 'firmware.bin:= firmware_v2_final.bin:a8' '#\FIRMWA~1.BIN KR8' 0 -
add_folder "dot parts and forward slashes" 'X.BIN:a8' '.\#/..\#/X.BIN KR8' 0 -
add_folder "empty part" 'X.BIN:a8' '#\\X.BIN KR8' 0 -
add_folder "wildcards" 'X.BIN:=' '#\X.BI? KR8' 1 'open:#\X.BI?'
# On the FAT image DOS's own rules hold: a wildcard opens the first file it
# matches, and nothing but the tool keeps a read-only file as it is.
add_fat "FAT: a file" 'X.BIN:a8' 'A:\#\X.BIN KR8' 0 -
add_fat "FAT: *.BIN" 'FIRST.BIN:= SECOND.BIN:=' 'A:\#\*.BIN NR8' 1 'open:A:\#\*.BIN'
add_fat "FAT: ? in a name" 'FIRST.BIN:= SECOND.BIN:=' 'A:\#\SEC?ND.BIN NR8' 1 'open:A:\#\SEC?ND.BIN'
add_fat "FAT: *.*" 'NOTE.TXT:=' 'A:\#\*.* NR8' 1 'open:A:\#\*.*'
add_fat "FAT: read-only file" 'LOCKED.BIN:=:r' 'A:\#\LOCKED.BIN KR8' 1 'open:A:\#\LOCKED.BIN'

# A full disk: DOSBox answers the write into a hole, the commit and the
# close with success, and drops the bytes. Only a read of the field through
# a fresh open tells; a field in blocks of its own needs no room and takes
# the code.
add_full "full disk, field in a hole" hole '@ KR8' 1 write:@ =
add_full "full disk, field in blocks of its own" data '@ MR8' 0 - d8

# Too little memory: in a block that holds its file and not its data and
# stack, a tool ends at once, writing nothing past the block, and the image
# stays as it was.
tool=SMALL.COM
add "too little memory" 64 'MVMODAL.COM @ KR8' 1 memory =
add "MVSHOW, too little memory" 64 'MVSHOW.COM @' 1 memory = field:a8000000
add "too little memory, and a program that writes past its block" - 'WRITER.COM' '>=4' \
    'lines:SMALL: the program wrote past its block' -
tool=MVMODAL.COM

# MVSHOW.COM: it reads each image's code back, one line each, and changes
# nothing. Every model, read back from an image MVMODAL.COM stamped in the
# same batch, whatever the case it was typed in.
tool=MVSHOW.COM
for keyword in MarloVane KR4 KR8 LR8 MR4 MR8 NR4 NR8; do
    add "MVSHOW $keyword stamped by MVMODAL" 64 '@' 0 "lines:@: $keyword" "${codes[$keyword]}" "stamp:${keyword,,}"
done
known=$image
# All four bytes of the field count.
add "MVSHOW never stamped" 64 '@' 3 'lines:@: unknown code 0x00000000' = field:00000000
add "MVSHOW KR8 with its high byte set" 64 '@' 3 'lines:@: unknown code 0x010000A8' = field:a8000001
unknown=$image
add "MVSHOW every hex letter" 64 '@' 3 'lines:@: unknown code 0x9ABCDEF0' = field:f0debc9a
add "MVSHOW 8-byte image" 8 '@' 0 'lines:@: NR4' = field:e4000000
add "MVSHOW 0-byte image" 0 '@' 1 short:@ =
add "MVSHOW 7-byte image" 7 '@' 1 short:@ =
add "MVSHOW no arguments" 64 '' 2 show-usage =
# Several images: a line each, in order, and the status of the worst.
add "MVSHOW known and unknown" 64 "@ $unknown $known" 3 \
    "lines:@: KR4|$unknown: unknown code 0x010000A8|$known: NR8" = field:a4000000
add "MVSHOW missing, device and known" - "@ NUL $known" 1 \
    "lines:Error open image file @|Error open image file NUL|$known: NR8" absent
add "MVSHOW unknown, short and known" 5 "$unknown @ $known" 1 \
    "lines:$unknown: unknown code 0x010000A8|Error image file @ is shorter than 8 bytes|$known: NR8" =
# What it refuses, as MVMODAL.COM does.
add "MVSHOW directory" - 'IMG' 1 open:IMG -
add "MVSHOW CON" - 'CON' 1 open:CON -
add "MVSHOW nul with a folder" - 'IMG\nul' 1 'open:IMG\nul' -
add_folder "MVSHOW long name beside its 8.3 cut" 'firmware.bin:= firmware_v2_final.bin:=' \
    '#\firmware_v2_final.bin' 1 'open:#\firmware_v2_final.bin'
# Paths as typed, a read-only file (which MVMODAL.COM cannot open), and
# images past 2 GiB, reached in checked steps.
add "MVSHOW drive letter, lower case, quoted" 64 '"%"' 0 'lines:%: MR8' = field:d8000000
add "MVSHOW read-only file" 64 '@' 0 'lines:@: LR8' = read-only field:c8000000
add_fat "MVSHOW FAT: read-only file" 'LOCKED.BIN:=:r' 'A:\#\LOCKED.BIN' 0 \
    'lines:A:\#\LOCKED.BIN: LR8' field:c8000000
add_fat "MVSHOW FAT: *.TXT" 'NOTE.TXT:=' 'A:\#\*.TXT' 1 'open:A:\#\*.TXT' field:a8000000
add_fat "MVSHOW FAT: ? among other images" 'X.BIN:= Y.BIN:=' 'A:\#\X.BIN A:\#\?.BIN A:\#\Y.BIN' 1 \
    'lines:A:\#\X.BIN: KR8|Error open image file A:\#\?.BIN|A:\#\Y.BIN: KR8' field:a8000000
add "MVSHOW image of 3 GiB" sparse:$((3 << 30)) '@' 0 'lines:@: MR4' = field:d4000000
add "MVSHOW image of 4 GiB less 1" sparse:$(((1 << 32) - 1)) '@' 0 'lines:@: KR8' = field:a8000000
add "MVSHOW image of 4 GiB and 4 bytes" sparse:$(((1 << 32) + 4)) '@' 1 read:@ = field:a8000000
# Its options: --help and --version, which read nothing; -- ends them, and
# any other word that begins with - before it is a usage error.
add "MVSHOW --help" 64 '--help @' 0 show-usage = field:a8000000
add "MVSHOW --help after an image" 64 '@ --help' 0 show-usage = field:a8000000
add "MVSHOW --version" - '--version' 0 "lines:MVSHOW $version" -
add "MVSHOW unknown option" 64 '-x @' 2 show-usage = field:a8000000
add "MVSHOW -- alone" - '--' 2 show-usage -
add "MVSHOW dash name without --" - '-NOFILE.BIN' 2 show-usage -
add "MVSHOW dash name after --" - '-- -NOFILE.BIN' 1 'open:-NOFILE.BIN' -
add "MVSHOW lone dash" - '-' 1 'open:-' -
# One line per image: a path from the root would begin its line with a
# backslash, so the line is escaped; an error line begins with Error and
# its path stands as typed, as a path with a drive letter does.
printf -v next_image 'IMG\\\\C%03d.BIN' $((count + 1))
add "MVSHOW path from the root" 64 '\@' 0 "lines:\\\\\\$next_image: KR8" = field:a8000000
add "MVSHOW missing from the root" - '\NODIR\X.BIN' 1 'open:\NODIR\X.BIN' -
# What DOSBox cannot show: a standard output that fails. DOSBox 0.74 writes
# on past the end of a full FAT image (IMGMOUNT) and reports every byte
# taken; its host folders' files are written through the C library's
# buffers, which meet a full disk only when flushed; a batch file cannot
# close a program's standard output; NUL and CON take everything. Nor can
# a batch line give a command tail an LF.
tool=MVMODAL.COM

# An image refused is never opened for writing: on an overlay that would
# copy it up.
add_overlay "overlay: short image" 7 '@ KR8' 1 short:@ =
add_overlay "overlay: image of 8 bytes" 8 '@ NR4' 0 - e4
add_overlay "overlay: folder" - '@ KR8' 1 open:@ =

# DOS 3.30 has no 6Ch: the tools open with 3Dh there.
printf 'VER SET 3 30\r\n' >>"$batch"
add "DOS 3.30" 64 '@ KR8' 0 - a8
add "DOS 3.30, image of 3 GiB" sparse:$((3 << 30)) '@ NR8' 0 - e8
add "DOS 3.30, missing file" - '@ KR8' 1 open:@ absent
tool=MVSHOW.COM
add "DOS 3.30, MVSHOW" 64 '@' 0 'lines:@: KR4' = field:a4000000
add "DOS 3.30, MVSHOW read-only file" 64 '@' 0 'lines:@: MR8' = read-only field:d8000000
add_fat "DOS 3.30, MVSHOW FAT: read-only file" 'LOCKED.BIN:=:r' 'A:\#\LOCKED.BIN' 0 \
    'lines:A:\#\LOCKED.BIN: NR4' field:e4000000
tool=MVMODAL.COM
add_fat "DOS 3.30, FAT: a file" 'X.BIN:c8' 'A:\#\X.BIN LR8' 0 -
add_fat "DOS 3.30, FAT: read-only file" 'LOCKED.BIN:=:r' 'A:\#\LOCKED.BIN KR8' 1 'open:A:\#\LOCKED.BIN'
add_fat "DOS 3.30, FAT: *.BIN" 'FIRST.BIN:=' 'A:\#\*.BIN KR8' 1 'open:A:\#\*.BIN'
add_full "DOS 3.30, full disk, field in a hole" hole '@ NR4' 1 write:@ =
printf 'VER SET 5 0\r\n' >>"$batch"

printf 'ECHO done > OUT\\DONE.TXT\r\n' >>"$batch"

if ((${#as_user[@]})); then
    chown -R 65534:65534 "$scratch"
fi
drives=(-c "mount c \"$drive\"")
[[ $fat_disk != yes ]] || drives+=(-c "imgmount a \"$fat\" -t floppy")
in_namespace=()
if [[ $overlay == yes ]]; then
    drives+=(-c "mount e \"$scratch/overlay\"")
    in_namespace+=(bash "$here/overlay_disk.sh" "$scratch/overlay" "$scratch/overlay-lower"
        "$scratch/overlay-upper" "$scratch/overlay-work")
fi
if [[ $full_disk == yes ]]; then
    drives+=(-c "mount d \"$scratch/full\"")
    in_namespace+=(bash "$here/full_disk.sh" "$scratch/full" "$scratch/full-in"
        "$scratch/full-out")
fi
((${#in_namespace[@]} == 0)) || in_namespace=(unshare -m "${in_namespace[@]}")
started=$(date +%s%N)
status=0
"${in_namespace[@]}" env -i PATH="$PATH" HOME="$scratch/home" SDL_VIDEODRIVER=dummy \
    SDL_AUDIODRIVER=dummy timeout -k 10 120 setsid "${as_user[@]}" dosbox \
    -conf "$scratch/dosbox.conf" "${drives[@]}" -c "c:" -c "call RUN.BAT" -c "exit" \
    </dev/null >"$scratch/dosbox.log" 2>&1 || status=$?
echo "DOSBox ran ${#ids[@]} cases in $((($(date +%s%N) - started) / 1000000)) ms"
if ((status != 0)) || [[ ! -f $drive/OUT/DONE.TXT ]]; then
    echo "FAIL: DOSBox exited $status before the batch ended" >&2
    tail -n 20 "$scratch/dosbox.log" >&2
    exit 1
fi

expected_output() {
    local output=$1
    case $output in
    -) : ;;
    usage) cat "$scratch/usage.expected" ;;
    show-usage) cat "$scratch/show-usage.expected" ;;
    open:*) printf 'Error open image file %s\r\n' "${output#open:}" ;;
    short:*) printf 'Error image file %s is shorter than 8 bytes\r\n' "${output#short:}" ;;
    write:*) printf 'Error write image file %s\r\n' "${output#write:}" ;;
    read:*) printf 'Error read image file %s\r\n' "${output#read:}" ;;
    memory) printf 'Error not enough memory\r\n' ;;
    lines:*) printf '%s\n' "${output#lines:}" | tr '|' '\n' | sed 's/$/\r/' ;;
    esac
}

# check_image IMAGE ORIG AFTER [LABEL]: adds to problems what differs.
check_image() {
    local image=$1 orig=$2 after=$3 label=${4:-}
    case $after in
    -) ;;
    =) cmp -s "$image" "$orig" || problems+=("${label}the image changed") ;;
    absent) [[ ! -e $image ]] || problems+=("${image##*/} was created") ;;
    absent:*) [[ ! -e $drive/${after#absent:} ]] || problems+=("${after#absent:} was created") ;;
    *)
        local size
        size=$(stat -c %s "$orig")
        cmp -s "$image" <(head -c $((size - 8)) "$orig"; printf "\\x$after\\0\\0\\0"; tail -c 4 "$orig") ||
            problems+=("${label}the image is not the original with $after 00 00 00 at $((size - 8))")
        ;;
    esac
}

# check_sparse IMAGE ORIG SIZE:AFTER: the size and the blocks the image
# takes are the same, so nothing was written outside its windows, and each
# window holds what it held, but for the code at SIZE - 8 when AFTER is one.
check_sparse() {
    local image=$1 orig=$2 size=${3%%:*} after=${3#*:} offset field
    local now
    now=$(stat -c %s "$image")
    ((now == size)) || problems+=("the size is $now, not $size")
    now=$(stat -c %b "$image")
    ((now == $(<"$orig.blocks"))) || problems+=("$now blocks taken, not $(<"$orig.blocks")")
    for offset in $(sparse_windows "$size"); do
        field=$((size - 8 - offset))
        if [[ $after == = ]] || ((field < 0 || field + 4 > 4096)); then
            cmp -s <(window "$image" "$offset") "$orig.$offset" ||
                problems+=("the 4 KiB at $offset changed")
        else
            cmp -s <(window "$image" "$offset") <(head -c "$field" "$orig.$offset"
                printf "\\x$after\\0\\0\\0"; tail -c +$((field + 5)) "$orig.$offset") ||
                problems+=("the 4 KiB at $offset are not the original with $after 00 00 00 at $((size - 8))")
        fi
    done
}

failures=0
check() {
    local name=$1 id=$2 status=$3 output=$4 after=$5
    local problems=() out=$drive/OUT/$id.TXT
    local got_status=none
    if [[ -f $drive/OUT/$id.ST ]]; then
        got_status=$(($(wc -l <"$drive/OUT/$id.ST") - 1))
        ((got_status < 4)) || got_status=">=4"
    fi
    [[ $got_status == "$status" ]] || problems+=("exit status $got_status, not $status")
    if [[ ! -f $out ]]; then
        problems+=("no output file")
    elif ! cmp -s "$out" <(expected_output "$output"); then
        problems+=("printed $(od -c "$out" | head -n 4 | tr -s ' ')")
    fi
    local file
    case $after in
    folder:*)
        for file in ${after#folder:}; do
            check_image "$drive/$id/${file%:*}" "$scratch/orig/$id/${file%:*}" "${file##*:}" "${file%:*}: "
        done
        ;;
    fat:*)
        mkdir -p "$scratch/fat-out/$id"
        local file_after flag attributes
        for file in ${after#fat:}; do
            IFS=: read -r file file_after flag <<<"$file"
            if ! mcopy -n -i "$fat" "::/$id/$file" "$scratch/fat-out/$id/$file" 2>/dev/null; then
                problems+=("$file is gone")
                continue
            fi
            check_image "$scratch/fat-out/$id/$file" "$scratch/orig/$id/$file" "$file_after" "$file: "
            if [[ $flag == r ]]; then
                attributes=$(mattrib -i "$fat" "::/$id/$file")
                [[ ${attributes%%::*} == *R* ]] || problems+=("$file lost its read-only attribute")
            fi
        done
        ;;
    full:*) check_image "$scratch/full-out/$id.BIN" "$scratch/orig/$id" "${after#full:}" ;;
    overlay:*)
        if [[ -e $scratch/orig/$id ]]; then
            check_image "$scratch/overlay-lower/$id.BIN" "$scratch/orig/$id" = "lower layer: "
        fi
        if [[ ${after#overlay:} == = ]]; then
            [[ ! -e $scratch/overlay-upper/$id.BIN ]] || problems+=("the image was copied up")
        else
            check_image "$scratch/overlay-upper/$id.BIN" "$scratch/orig/$id" "${after#overlay:}" "upper layer: "
        fi
        ;;
    sparse:*) check_sparse "$drive/IMG/$id.BIN" "$scratch/orig/$id" "${after#sparse:}" ;;
    *) check_image "$drive/IMG/$id.BIN" "$scratch/orig/$id" "$after" ;;
    esac
    if ((${#problems[@]})); then
        failures=$((failures + 1))
        printf 'FAIL %s (%s):' "$name" "$id"
        printf ' %s;' "${problems[@]}"
        echo
    else
        echo "ok   $name"
    fi
}

for i in "${!ids[@]}"; do
    check "${names[$i]}" "${ids[$i]}" "${statuses[$i]}" "${outputs[$i]}" "${afters[$i]}"
done
for case_name in "${skipped[@]}"; do
    echo "SKIP $case_name"
done
echo "${#ids[@]} cases, $failures failed, ${#skipped[@]} skipped"
((failures == 0))
