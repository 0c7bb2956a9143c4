#!/bin/sh
# Usage: private-disk.sh KIND FOLDER WORK COMMAND...
# Runs COMMAND with FOLDER replaced by a fresh file system of KIND, in the private mount
# namespace this script is started in (unshare -m). Image files and the like go to the folder
# WORK; the files in WORK/seed, if there is one, are put on the new file system first, with
# their times. Once COMMAND has ended, what is left in FOLDER is listed ("left: NAMES") and
# copied to WORK/left; then everything is taken down again, also when the script is stopped:
# the file system's drivers, the mounts (and with them their loop devices), a stopped server.
# Exits with COMMAND's status.
#
# KIND:
#   tmpfs:SIZE       a tmpfs of SIZE
#   exfat            exfat-fuse on an exFAT image, through a loop device
#   fat32            fusefat on a FAT32 image (which reports no size)
#   fat32-no-replace the same, seen through tarion2-no-replace-disk (whose path is in
#                    TARION2_TEST_NO_REPLACE_DISK), whose renames never replace a file
#   ext4-power-cut   ext4 on a loop device on the power-cut disk (tarion2-power-cut-disk, whose
#                    path is in TARION2_TEST_POWER_CUT_DISK); the image is WORK/disk.img
#   sftp             sshfs to an sftp server (gesftpserver) over pipes, serving WORK/served
#   sftp-stalled     the same, with the server stopped (SIGSTOP) before COMMAND starts, as a
#                    share whose server no longer answers; continue it with SIGCONT
#   sftp-uncached    sftp, with sshfs keeping nothing: every look at the share asks the server
set -u
kind=$1 folder=$2 work=$3
shift 3
drivers=""
log=$work/driver.log

take_down() {
    trap - EXIT
    cd /
    [ -z "$drivers" ] || kill -CONT $drivers 2>/dev/null
    for mounted in "$folder" "$work/disk"; do
        mountpoint -q "$mounted" 2>/dev/null && { umount "$mounted" 2>/dev/null || umount -l "$mounted"; }
    done
    [ -z "$drivers" ] || { kill $drivers 2>/dev/null; wait $drivers 2>/dev/null; }
}
trap take_down EXIT
trap 'exit 143' TERM INT HUP

fail() {
    echo "private-disk: $*" >&2
    exit 1
}

# Waits until the FUSE driver just started in the background (in this process group, so it
# is stopped with it), its messages to WORK/driver.log, has mounted `where`.
driver_started() {
    where=$1 driver=$!
    drivers="$drivers $driver"
    tries=0
    until mountpoint -q "$where"; do
        kill -0 $driver 2>/dev/null || fail "the driver could not mount $where: $(tail -5 "$log")"
        tries=$((tries + 1))
        [ $tries -lt 200 ] || fail "the driver did not mount $where"
        sleep 0.05
    done
}

image() {
    truncate -s "$2" "$work/$1" && shift 2 && "$@" >/dev/null || fail "cannot make the image"
}

case $kind in
tmpfs:*)
    mount -t tmpfs -o "size=${kind#tmpfs:}" tarion2-test "$folder" || fail "cannot mount a tmpfs"
    ;;
exfat)
    image exfat.img 32M mkfs.exfat "$work/exfat.img"
    device=$(losetup -f --show "$work/exfat.img") || fail "no loop device"
    mount.exfat-fuse -d "$device" "$folder" 2>>"$log" &
    driver_started "$folder"
    losetup -d "$device" # goes once the driver lets go of it
    ;;
fat32 | fat32-no-replace)
    image fat32.img 64M mkfs.fat -F 32 "$work/fat32.img"
    fat=$folder
    [ "$kind" = fat32 ] || { fat=$work/disk && mkdir -p "$fat"; }
    fusefat -f -o rw+ "$work/fat32.img" "$fat" 2>>"$log" &
    driver_started "$fat"
    if [ "$kind" = fat32-no-replace ]; then
        "$TARION2_TEST_NO_REPLACE_DISK" "$fat" "$folder" 2>>"$log" &
        driver_started "$folder"
    fi
    ;;
ext4-power-cut)
    image disk.img 64M mkfs.ext4 -q "$work/disk.img"
    mkdir -p "$work/disk"
    "$TARION2_TEST_POWER_CUT_DISK" "$work/disk.img" "$work/disk" 2>>"$log" &
    driver_started "$work/disk"
    mount -o loop "$work/disk/disk" "$folder" || fail "cannot mount the power-cut disk"
    ;;
sftp | sftp-stalled | sftp-uncached)
    # The server talks to sshfs over two named pipes: it opens its input first and sshfs its
    # output first, so each open meets the other end and neither waits for ever.
    mkdir -p "$work/served"
    mkfifo "$work/to-server" "$work/to-sshfs"
    (cd "$work/served" && exec /usr/libexec/gesftpserver) <"$work/to-server" >"$work/to-sshfs" 2>>"$log" &
    server=$!
    drivers="$drivers $server"
    cache=yes
    [ "$kind" != sftp-uncached ] || cache=no
    sshfs -f -o passive,cache=$cache "localhost:$work/served" "$folder" >"$work/to-server" <"$work/to-sshfs" 2>>"$log" &
    driver_started "$folder"
    [ "$kind" != sftp-stalled ] || kill -STOP $server
    ;;
*)
    fail "unknown kind $kind"
    ;;
esac

# Entry by entry: fusefat cannot take the times of its root folder.
[ ! -d "$work/seed" ] || find "$work/seed" -mindepth 1 -maxdepth 1 -exec cp -R --preserve=timestamps -t "$folder/" {} + ||
    fail "cannot put the seed on the disk"
"$@"
status=$?
echo "left:" $(ls -A "$folder")
mkdir -p "$work/left" && cp -a "$folder/." "$work/left/"
exit $status
