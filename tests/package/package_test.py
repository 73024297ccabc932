#!/usr/bin/env python3
"""Checks the Debian package that scripts/package builds, as a user would meet it: unpacked into a
scratch root, the programs run from there (mumblo-talk makes and exports a talk, the window shows
its main menu under Xvfb), every desktop, AppStream and man file validates, the man page and the
bash completion name every command and option the installed mumblo-talk's --help lists, nothing
refers to the build folder, and lintian finds no error. Run as root, it also installs the package
with dpkg, asks xdg-mime for the type of a talk file, and removes the package again.

Usage: package_test.py PACKAGE.deb --build-dir BUILD --shots DIR
Exit status 0 when every check passed."""

import argparse
import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from e2e_test import Display, Failure, Mumblo, check  # noqa: E402

TALK_TYPE = "application/x-mumblo-talk"
APP_ID = "org.mumblo.Mumblo"
TOOLS = ("dpkg-deb", "desktop-file-validate", "appstreamcli", "man", "lexgrog", "lintian",
         "Xvfb", "xdotool", "import", "convert", "xdg-mime", "mimetype", "bash")
COMPLETION_LIBRARY = "/usr/share/bash-completion/bash_completion"


def run(*args, env=None, cwd=None, ok=True):
    result = subprocess.run(list(args), capture_output=True, text=True, env=env, cwd=cwd,
                            timeout=300)
    if ok and result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({result.returncode}): "
                      f"{(result.stderr or result.stdout).strip()}")
    return result


# ---------------------------------------------------------------- what --help lists

def help_entries(text, section):
    """The first word of every entry of a section of a --help text ("Options:" ...), read as
    plainly as a person would: entries are the lines indented by two spaces under the title."""
    found, inside = [], False
    for line in text.split("\n"):
        if line.endswith(":") and not line.startswith(" "):
            inside = line == section
        elif inside and re.match(r"  \S", line):
            found.append(line.split()[0])
        elif inside and not line.strip():
            inside = False
    return found


def help_options(text):
    """Every option of a --help text, in whichever section (a group of options has its own)."""
    return {name for line in text.split("\n") if re.match(r"  -", line)
            for name in line.split()[0].split(",") if name}


def command_helps(tool):
    """{"": the tool's --help, "info": `info --help`, ...} from the installed tool."""
    top = run(tool, "--help").stdout
    helps = {"": top}
    for command in help_entries(top, "Subcommands:"):
        helps[command] = run(tool, command, "--help").stdout
    check(len(helps) > 1, f"mumblo-talk --help lists its commands ({', '.join(list(helps)[1:])})")
    return helps


# ---------------------------------------------------------------- the checks

def check_contents(deb, root):
    fields = run("dpkg-deb", "--field", deb, "Package", "Version", "Depends").stdout
    control = dict(line.split(": ", 1) for line in fields.strip().split("\n"))
    check(control["Package"] == "mumblo", "the package is called mumblo")
    check(os.path.basename(deb) == f"mumblo_{control['Version']}_amd64.deb",
          f"the file is called mumblo_<version>_amd64.deb ({os.path.basename(deb)})")
    # Computed by dpkg-shlibdeps from what the programs link.
    for library in ("libqt6widgets6", "libsdl2-2.0-0", "libavcodec", "libc6"):
        check(library in control.get("Depends", ""), f"the package depends on {library}")
    expected = [
        "usr/bin/mumblo", "usr/bin/mumblo-talk",
        f"usr/share/applications/{APP_ID}.desktop",
        f"usr/share/metainfo/{APP_ID}.metainfo.xml",
        "usr/share/mime/packages/mumblo.xml",
        "usr/share/icons/hicolor/scalable/apps/mumblo.svg",
        "usr/share/man/man1/mumblo.1.gz", "usr/share/man/man1/mumblo-talk.1.gz",
        "usr/share/bash-completion/completions/mumblo-talk",
        "usr/share/doc/mumblo/copyright", "usr/share/doc/mumblo/changelog.gz",
    ]
    missing = [path for path in expected if not os.path.isfile(os.path.join(root, path))]
    check(not missing, f"the package holds every installed file (missing: {missing})")
    for side in (48, 128):
        path = os.path.join(root, f"usr/share/icons/hicolor/{side}x{side}/apps/mumblo.png")
        with open(path, "rb") as f:
            header = f.read(24)
        size = struct.unpack(">II", header[16:24]) if header[:8] == b"\x89PNG\r\n\x1a\n" else None
        check(size == (side, side), f"the {side} px icon is a PNG of {side}x{side} ({size})")
    return control["Version"]


def check_nothing_refers_to(root, folders):
    """No installed file names the folder the package was built in or from: installed, the
    programs look for nothing there."""
    for folder in folders:
        needle = os.path.realpath(folder).encode()
        naming = []
        for base, _, files in os.walk(root):
            for name in files:
                with open(os.path.join(base, name), "rb") as f:
                    if needle in f.read():
                        naming.append(os.path.relpath(os.path.join(base, name), root))
        check(not naming, f"no installed file names {folder} ({naming})")


def write_wav(path, seconds):
    rate = 8000
    frames = b"".join(struct.pack("<h", 8000 if (i // 40) % 2 else -8000)
                      for i in range(int(rate * seconds)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def check_tool(root, version, work):
    tool = os.path.join(root, "usr/bin/mumblo-talk")
    out = run(tool, "--version").stdout.strip()
    check(out == f"mumblo-talk {version}", f"mumblo-talk --version says {out!r}")
    sound = os.path.join(work, "hello.wav")
    write_wav(sound, 1.0)
    talk = os.path.join(work, "hello.mbl")
    run(tool, "make", "-o", talk, "--set", os.path.join(ROOT, "docs/face-closed.png"),
        os.path.join(ROOT, "docs/face-open.png"), "--sound", sound)
    gif = os.path.join(work, "hello.gif")
    run(tool, "export", talk, gif, "--progress", "none")
    with open(gif, "rb") as f:
        check(f.read(6) == b"GIF89a", "the installed mumblo-talk makes a talk and exports it")
    return talk


def check_window(root, shots, work):
    display = Display(shots)
    try:
        app = Mumblo(display, os.path.join(root, "usr/bin/mumblo"), work)
        deadline = time.time() + 20
        shown = False
        while not shown and time.time() < deadline and app.alive():
            shown = app.main_menu_shown(display.screenshot("package-main-menu"))
        check(shown, "the installed mumblo shows its main menu")
    finally:
        display.close()


def check_desktop_files(root):
    applications = os.path.join(root, "usr/share/applications")
    for name in sorted(os.listdir(applications)):
        result = run("desktop-file-validate", os.path.join(applications, name), ok=False)
        check(result.returncode == 0 and "error" not in result.stdout,
              f"desktop-file-validate accepts {name} {result.stdout.strip()}")
    metainfo = os.path.join(root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
    result = run("appstreamcli", "validate", "--no-net", metainfo, ok=False)
    check(result.returncode == 0, f"appstreamcli validate accepts the metainfo "
                                  f"{result.stdout.strip()}")


def check_man_pages(root, helps):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    pages = {}
    for name in ("mumblo", "mumblo-talk"):
        path = os.path.join(root, f"usr/share/man/man1/{name}.1.gz")
        result = run("man", "--warnings", "-l", path, env=env)
        check(result.stderr.strip() == "" and result.stdout.strip() != "",
              f"{name}(1) renders without warnings {result.stderr.strip()}")
        whatis = run("lexgrog", path, ok=False).stdout.strip()
        check(f'"{name} - ' in whatis, f"{name}(1) has a NAME line for whatis: {whatis}")
        with gzip.open(path, "rt", encoding="utf-8") as f:
            pages[name] = f.read()
    # mumblo-talk's page: one part per command, each naming every option its --help lists.
    parts = re.split(r"^\.S[HS] ", pages["mumblo-talk"], flags=re.M)
    by_heading = {part.split("\n", 1)[0].strip().replace("\\-", "-"): part for part in parts}
    for command, text in helps.items():
        part = by_heading.get(command or "OPTIONS", "")
        missing = [o for o in sorted(help_options(text)) if o.replace("-", "\\-") not in part]
        check(part and not missing,
              f"mumblo-talk(1) documents {command or 'the tool'} and every option of its --help "
              f"(missing: {missing})")


def check_completion(root, helps):
    if not os.path.isfile(COMPLETION_LIBRARY):
        raise Failure(f"{COMPLETION_LIBRARY} is missing: install bash-completion")
    script = os.path.join(root, "usr/share/bash-completion/completions/mumblo-talk")
    # Completes each line given as arguments, as bash would on Tab at its end.
    driver = f"""
source {COMPLETION_LIBRARY}
source "$1"
shift
for line in "$@"; do
    read -ra COMP_WORDS <<< "$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1)); COMP_LINE=$line; COMP_POINT=${{#line}}
    COMPREPLY=()
    _mumblo_talk
    echo "${{COMPREPLY[*]}}"
done
"""
    commands = [c for c in helps if c]
    lines = ["mumblo-talk ", "mumblo-talk --"] + [f"mumblo-talk {c} --" for c in commands]
    lines += ["mumblo-talk export hello.mbl out.gif --format "]
    out = run("bash", "-c", driver, "driver", script, *lines).stdout.split("\n")
    check(set(out[0].split()) == set(commands), f"bash completes the commands: {out[0]}")
    for command, reply in zip([""] + commands, out[1:]):
        expected = {o for o in help_options(helps[command]) if o.startswith("--")}
        check(set(reply.split()) == expected,
              f"bash completes the options of {command or 'the tool'}: {reply}")
    check(set(out[len(commands) + 2].split()) == {"mp4", "gif", "png"},
          f"bash completes the values of export --format: {out[len(commands) + 2]}")


def check_lintian(deb):
    result = run("lintian", "--display-info", deb, ok=False)
    tags = [line for line in result.stdout.split("\n") if re.match(r"[EWI]: ", line)]
    print("lintian:", *tags, sep="\n  ") if tags else print("lintian: no tags")
    errors = [line for line in tags if line.startswith("E: ")]
    check(not errors and result.returncode == 0, f"lintian reports no error ({len(errors)})")


def mime_env():
    """The environment of a session without a desktop, so that xdg-mime asks shared-mime-info's
    database rather than a desktop's own tool."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("XDG_", "KDE_", "GNOME_", "DESKTOP_")) and key != "DISPLAY"}
    return env


def check_installed(deb, talk, work):
    if os.geteuid() != 0:
        print("skipped: installing with dpkg needs root; xdg-mime's file type is not checked")
        return
    if run("dpkg-query", "-W", "-f=${Status}", "mumblo", ok=False).stdout.startswith("install"):
        print("skipped: mumblo is installed already, and this test leaves it alone")
        return
    sound = os.path.join(work, "hello.mbs")
    env = mime_env()
    run("dpkg", "-i", deb)
    try:
        kind = run("xdg-mime", "query", "filetype", talk, env=env).stdout.strip()
        check(kind == TALK_TYPE, f"xdg-mime names a talk file {kind}")
        kind = run("xdg-mime", "query", "filetype", sound, env=env).stdout.strip()
        check(kind != TALK_TYPE and kind.startswith("audio/"), f"a talk's sound stays {kind}")
        opener = run("xdg-mime", "query", "default", TALK_TYPE, env=env).stdout.strip()
        check(f"{APP_ID}.desktop" in opener.split(";"), f"talk files open in {opener}")
    finally:
        run("dpkg", "-r", "mumblo")
    kind = run("xdg-mime", "query", "filetype", talk, env=env).stdout.strip()
    check(kind != TALK_TYPE, f"removed, the talk type goes with the package ({kind})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"missing tools: {' '.join(missing)} (scripts/setup installs them)", file=sys.stderr)
        return 1
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    deb = os.path.abspath(args.package)
    os.makedirs(args.shots, exist_ok=True)
    try:
        with tempfile.TemporaryDirectory(prefix="mumblo-package-") as scratch:
            root = os.path.join(scratch, "root")
            work = os.path.join(scratch, "work")
            os.makedirs(work)
            run("dpkg-deb", "-x", deb, root)
            version = check_contents(deb, root)
            check_nothing_refers_to(root, [args.build_dir, ROOT])
            talk = check_tool(root, version, work)
            helps = command_helps(os.path.join(root, "usr/bin/mumblo-talk"))
            check_man_pages(root, helps)
            check_completion(root, helps)
            check_desktop_files(root)
            check_window(root, os.path.abspath(args.shots), work)
            check_lintian(deb)
            check_installed(deb, talk, work)
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    print("every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
