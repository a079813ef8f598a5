#!/bin/busybox sh
# The guest's /init: loads the modules, then runs what /tier.conf asks on
# the disks the host gave it, and powers the guest off. Every result is one
# line on the console beginning with "KT ", which the host reads:
#   KT PASS <fs> <case>          KT FAIL <fs> <case>: <why>
#   KT NOTE <fs> <what>          KT FILE <case> <md5> <path>   (power cuts)
#   KT STATE <n> <old|new|torn|FAIL...>                         (checker)
#   KT DONE
/bin/busybox mkdir -p /usr/bin /sbin /usr/sbin
/bin/busybox --install -s
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
exec >/dev/console 2>&1
mkdir -p /etc
echo 'root:x:0:0::/:/bin/sh
nobody:x:65534:65534::/:/bin/sh' >/etc/passwd
echo 'root:x:0:
nogroup:x:65534:' >/etc/group
while read -r m; do
    insmod "/modules/$m.ko" 2>/dev/null || echo "KT NOTE - insmod $m failed: $(dmesg | tail -n 1)"
done </modules/order
# The disks appear asynchronously once virtio_blk is in (up to a minute
# allowed: an emulated guest on a loaded machine is slow); each is known by
# its serial, the name of its file system.
want=$(grep -c '^disk ' /tier.conf)
grep -q '^state ' /tier.conf && want=1
n=0
while [ "$(ls /sys/block | grep -c '^vd')" -lt "$want" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
disk_of() {
    for b in /sys/block/vd*; do
        [ "$(cat "$b/serial" 2>/dev/null)" = "$1" ] && echo "${b#/sys/block/}" && return
    done
}

pass() { echo "KT PASS $fs $1"; }
fail() { echo "KT FAIL $fs $1: $2"; }

# The field's bytes of each model's code, little-endian, in octal.
code_of() {
    case $1 in
    MarloVane) echo 270 ;; KR4) echo 244 ;; KR8) echo 250 ;; LR8) echo 310 ;;
    MR4) echo 324 ;; MR8) echo 330 ;; NR4) echo 344 ;; NR8) echo 350 ;;
    esac
}
MODELS="MarloVane KR4 KR8 LR8 MR4 MR8 NR4 NR8"
size_of() { stat -c %s "$1"; }

# expect_new PATH MODEL REF: REF is PATH as it should be after the stamp.
expect_new() {
    cp "$1" "$3"
    printf "\\$(code_of "$2")\\000\\000\\000" |
        dd of="$3" bs=1 seek=$(($(size_of "$1") - 8)) conv=notrunc 2>/dev/null
}

# stamp CASE PATH MODEL [as-typed]: the tool run as a user would, checked
# together: nothing printed, exit 0, every byte as expected, MVSHOW's line.
stamp() {
    expect_new "$2" "$3" /tmp/ref
    out=$(MVMODAL "$2" "$(echo "$3" | tr A-Z a-z)"); rc=$?
    show=$(MVSHOW "$2"); src=$?
    if [ $rc != 0 ] || [ -n "$out" ]; then fail "$1" "exit $rc, printed '$out'"
    elif ! cmp -s "$2" /tmp/ref; then fail "$1" "bytes differ: $(cmp "$2" /tmp/ref 2>&1 | head -n 1)"
    elif [ $src != 0 ] || [ "$show" != "$2: $3" ]; then fail "$1" "MVSHOW exit $src: '$show'"
    else pass "$1"; fi
}

# refused CASE PATH LINE: exit 1, the error line, the image untouched.
refused() {
    cp "$2" /tmp/ref 2>/dev/null
    out=$(MVMODAL "$2" KR8); rc=$?
    if [ $rc != 1 ] || [ "$out" != "$3" ]; then fail "$1" "exit $rc, printed '$out'"
    elif ! cmp -s "$2" /tmp/ref; then fail "$1" "image changed"
    else pass "$1"; fi
}

# either CASE PATH: a stamp on a full file system either works (exit 0 and
# the new code) or is refused with the write error and the image untouched;
# which one it was is a NOTE.
either() {
    expect_new "$2" KR8 /tmp/ref
    cp "$2" /tmp/old
    out=$(MVMODAL "$2" KR8); rc=$?
    if [ $rc = 0 ] && [ -z "$out" ] && cmp -s "$2" /tmp/ref; then pass "$1"; echo "KT NOTE $fs $1: stamped"
    elif [ $rc = 1 ] && [ "$out" = "Error write image file $2" ] && cmp -s "$2" /tmp/old; then
        pass "$1"; echo "KT NOTE $fs $1: refused, no room"
    else fail "$1" "exit $rc, printed '$out', $(cmp "$2" /tmp/old 2>&1 | head -n 1)"; fi
}

random() { head -c "$2" /dev/urandom >"$1"; }

# fill DIR: writes zeros until the file system has no block left.
fill() {
    dd if=/dev/zero of="$1/fill" bs=1M 2>/dev/null
    dd if=/dev/zero of="$1/fill" bs=4096 oflag=append conv=notrunc 2>/dev/null
    dd if=/dev/zero of="$1/fill" bs=512 oflag=append conv=notrunc 2>/dev/null
    sync
}

e2e() {
    dir=$1 cluster=$2 fat=$3
    i=0
    for m in $MODELS; do
        random "$dir/model-$m.img" $((4096 + i * 37)); i=$((i + 1))
        stamp "model $m" "$dir/model-$m.img" "$m"
    done
    # The field at the very start, across a sector boundary by 1..4 bytes
    # (the sizes 512k+5..7 split the field), across a cluster boundary, and
    # far out.
    set -- KR4 8 KR8 512 LR8 517 MR4 518 MR8 519 NR4 $((cluster + 6)) NR8 $((cluster * 3 + 5)) \
        MarloVane $((1048576 + 7))
    while [ $# -gt 0 ]; do
        random "$dir/size.img" "$2"
        stamp "size $2" "$dir/size.img" "$1"
        shift 2
    done
    random "$dir/short.img" 7
    refused "shorter than 8" "$dir/short.img" "Error image file $dir/short.img is shorter than 8 bytes"
    # The field's 4 bytes split by the end of a cluster whose next cluster
    # is not beside it: another file takes the cluster in between.
    random "$dir/frag.img" "$cluster"; sync
    random "$dir/between" "$cluster"; sync
    head -c 6 /dev/urandom >>"$dir/frag.img"; sync
    stamp "fragment boundary" "$dir/frag.img" MR8
    rm -f "$dir/between"
    random "$dir/CAMERA.IMG" 2048
    stamp "8.3 name" "$dir/CAMERA.IMG" KR8
    random "$dir/Camera image of the long name, 2026.img" 2048
    stamp "long name" "$dir/Camera image of the long name, 2026.img" NR4
    random "$dir/ro.img" 4096
    if [ "$fat" = 1 ]; then
        # The attribute is the file's write permission: root writes past
        # it, as past any permission.
        fatattr +r "$dir/ro.img"
        if [ "$(fatattr "$dir/ro.img" | cut -c1)" = r ]; then
            stamp "FAT read-only attribute, root" "$dir/ro.img" LR8
        else fail "FAT read-only attribute, root" "fatattr did not set it: $(fatattr "$dir/ro.img")"; fi
        fatattr -r "$dir/ro.img"
    fi
    chmod 444 "$dir/ro.img"
    cp "$dir/ro.img" /tmp/ro
    out=$(su -s /bin/sh nobody -c 'MVMODAL "$0" KR8' "$dir/ro.img"); rc=$?
    if [ $rc = 1 ] && [ "$out" = "Error open image file $dir/ro.img" ] && cmp -s "$dir/ro.img" /tmp/ro; then
        pass "read-only file, other user"
    else fail "read-only file, other user" "exit $rc, printed '$out'"; fi
    chmod 644 "$dir/ro.img"
    mount -o remount,ro "$dir"
    refused "read-only mount" "$dir/ro.img" "Error open image file $dir/ro.img"
    mount -o remount,rw "$dir"
    # A full file system: an image that ends where the room does, and a
    # sparse one whose field lies in a hole (where the file system has holes).
    random "$dir/full.img" 65536
    truncate -s 1048576 "$dir/hole.img"
    sync
    blocks=$(stat -c %b "$dir/hole.img")
    if [ "$blocks" -eq 0 ]; then echo "KT NOTE $fs sparse: yes"; else echo "KT NOTE $fs sparse: no ($blocks blocks for a 1 MiB truncate)"; fi
    fill "$dir"
    dd if=/dev/urandom bs=512 oflag=append conv=notrunc of="$dir/full.img" 2>/dev/null; sync
    echo "KT NOTE $fs full image: $(size_of "$dir/full.img") bytes, $(df -k "$dir" | tail -n 1 | awk '{print $4}') KiB free"
    either "full, image fills it" "$dir/full.img"
    either "full, field in a hole" "$dir/hole.img"
    rm -f "$dir/fill" "$dir/full.img" "$dir/hole.img"
    sync
}

# crash DIR DEV MARK: stamps between two marks written straight to the
# disk past the file system (sector MARK), each followed by a flush, so the
# host finds in the write log where the stamp began and where the tool
# had returned.
mark() {
    printf 'KTMARK %s\n' "$2" | dd of="/dev/$1" bs=4096 seek="$3" conv=sync,notrunc,fsync 2>/dev/null
}
crash() {
    dir=$1 dev=$2 sector=$3 cluster=$4
    # The field inside one sector, and across two sectors and two
    # clusters (2 bytes each side).
    set -- aligned 4096 KR8 straddle $((cluster * 2 + 6)) NR8
    mkdir -p "$dir/pc"
    while [ $# -gt 0 ]; do
        name=$1 size=$2 model=$3; shift 3
        # The image between two other files, which must stay as they are.
        random "$dir/pc/before" 3000
        random "$dir/pc/$name.img" "$size"
        random "$dir/pc/after" 5000
        expect_new "$dir/pc/$name.img" "$model" "/tmp/new"
        sync
        echo "KT IMAGE $name $(md5sum <"$dir/pc/$name.img" | cut -c1-32) $(md5sum </tmp/new | cut -c1-32) $size pc/$name.img"
        for f in "$dir"/pc/* "$dir/CAMERA.IMG"; do
            [ -f "$f" ] && echo "KT FILE $name $(md5sum <"$f" | cut -c1-32) ${f#$dir/}"
        done
        mark "$dev" "BEGIN $fs $name" "$sector"
        out=$(MVMODAL "$dir/pc/$name.img" "$model"); rc=$?
        mark "$dev" "END $fs $name $rc" "$sector"
        if [ $rc = 0 ] && [ -z "$out" ] && cmp -s "$dir/pc/$name.img" /tmp/new; then pass "power cut $name (stamp)"
        else fail "power cut $name (stamp)" "exit $rc, printed '$out'"; fi
        rm -f "$dir"/pc/*
        sync
    done
}

# check: each "state N FS OPTIONS OFFSET CASE" of the state disk mounted through a loop
# device at OFFSET, its files compared with what the log's guest saw.
check() {
    echo "KT CHECKSTART $(cut -d ' ' -f 1 /proc/uptime)"
    while read -r kw n sfs sopts offset case; do
        [ "$kw" = state ] || continue
        losetup -o "$offset" /dev/loop0 "/dev/$(disk_of states)" || { echo "KT STATE $n FAIL losetup"; continue; }
        # ntfs3 mounts a volume left dirty only when forced.
        opts=
        [ "$sopts" = - ] || opts="-o $sopts"
        if ! msg=$(mount -t "$sfs" $opts /dev/loop0 /mnt 2>&1); then
            echo "KT STATE $n FAIL mount: $msg $(dmesg | tail -n 3 | tr '\n' ' ')"
            losetup -d /dev/loop0; continue
        fi
        res=ok
        grep "^file $case " /tier.conf >/tmp/files
        while read -r kw2 n2 md5 path; do
            got=$(md5sum <"/mnt/$path" 2>/dev/null | cut -c1-32)
            case "$md5" in
            *,*) # the image: old or new; anything else is torn or worse
                old=${md5%,*} new=${md5#*,}
                if [ "$got" = "$old" ]; then res="$res old"
                elif [ "$got" = "$new" ]; then res="$res new"
                else res="$res torn:$(tail -c 8 "/mnt/$path" | od -An -tx1 | tr -d ' \n')"; fi ;;
            *) [ "$got" = "$md5" ] || res="$res FAIL:$path" ;;
            esac
        done </tmp/files
        echo "KT STATE $n $(cut -d ' ' -f 1 /proc/uptime) $res"
        umount /mnt || echo "KT STATE $n FAIL umount"
        losetup -d /dev/loop0
    done </tier.conf
}

mode=$(sed -n 's/^mode //p' /tier.conf)
if [ "$mode" = check ]; then
    check
else
    while read -r kw dev fs type cluster fat mark opts; do
        [ "$kw" = disk ] || continue
        echo "KT FSBEGIN $fs $(cut -d ' ' -f 1 /proc/uptime)"
        dev=$(disk_of "$fs")
        [ -n "$dev" ] || { fail disk "no disk has the serial $fs: $(ls /sys/block)"; continue; }
        mkdir -p "/mnt/$dev"
        if ! msg=$(mount -t "$type" -o "$opts" "/dev/$dev" "/mnt/$dev" 2>&1); then
            fail mount "$msg $(dmesg | tail -n 3 | tr '\n' ' ')"; continue
        fi
        [ "$mode" = e2e ] || [ "$mode" = all ] && e2e "/mnt/$dev" "$cluster" "$fat"
        [ "$mode" = crash ] || [ "$mode" = all ] && crash "/mnt/$dev" "$dev" "$mark" "$cluster"
        umount "/mnt/$dev" || fail umount "$(dmesg | tail -n 3 | tr '\n' ' ')"
        echo "KT FSEND $fs $(cut -d ' ' -f 1 /proc/uptime)"
    done </tier.conf
fi
sync
echo "KT DONE"
poweroff -f
