#!/usr/bin/env python3
"""Writes mumblo-talk's manual page and its bash completion from what the program itself prints
for --help, for the tool and for every subcommand it lists, so that both stay true whenever the
command line changes. Run by the build; also gzips a hand-written page (--gzip).

Usage:
  from_help.py --program PATH --version V --man OUT.1 --man-gz OUT.1.gz --extra EXTRA.man
               --completion OUT
  from_help.py --gzip IN OUT.gz

The help text is read in the layout the command-line parser prints: a description, a "Usage:"
line, then sections ("Positionals:", "Options:", "Subcommands:", or a group of options named by
the program) whose entries put the name at two spaces and the description in a column of its own
(on the next line when the name is too long), and a closing paragraph (the footer)."""

import argparse
import gzip
import os
import re
import subprocess
import sys

NUMERIC_TYPES = ("INT", "UINT", "FLOAT", "DOUBLE", "NUMBER")


class Entry:
    """One line of a section: `names` (options: every spelling, such as -o and --output;
    positionals and subcommands: the one name), what it takes (`takes`, as printed), and its
    description."""

    def __init__(self, head, text):
        self.head = head
        self.text = text
        first, _, rest = head.partition(" ")
        self.names = [n for n in first.split(",") if n]
        self.takes = rest.strip()

    def value_choices(self):
        """The values the option accepts when its help lists them ({a,b} or a|b), else None."""
        braces = re.search(r"\{([^}]*)\}", self.takes)
        if braces:
            return braces.group(1).split(",")
        bars = re.match(r"([\w-]+(?:\|[\w-]+)+)", self.takes)
        if bars:
            return bars.group(1).split("|")
        return None

    def takes_value(self):
        return self.takes != "" and not self.takes.startswith("Excludes")

    def takes_number(self):
        kind = self.takes.split(":")[0].split(" ")[0].split("=")[0]
        default = re.search(r"=(\S+)", self.takes)
        return kind in NUMERIC_TYPES or bool(default and re.fullmatch(r"-?[\d.]+", default.group(1)))


class Help:
    """A parsed --help: description, usage, sections of entries, footer."""

    def __init__(self, text):
        self.description = []
        self.usage = ""
        self.sections = {}
        self.footer = []
        lines = text.rstrip("\n").split("\n")
        column = self._column(lines)
        section = None
        where = "description"
        for number, line in enumerate(lines):
            following = lines[number + 1] if number + 1 < len(lines) else ""
            if line.startswith("Usage: "):
                self.usage = line[len("Usage: "):].strip()
                where = "between"
            elif line.endswith(":") and not line.startswith(" ") and re.match(r"  \S", following):
                # "Options:", "Positionals:", "Subcommands:" or a group of options of its own.
                section = self.sections.setdefault(line[:-1], [])
                where = "section"
            elif where == "section" and line.startswith("  "):
                if line[:column].strip() == "":
                    section[-1].text = (section[-1].text + " " + line.strip()).strip()
                elif following.startswith(" " * column):
                    # A name too long for its column: the description is on the next line.
                    section.append(Entry(line.strip(), ""))
                else:
                    section.append(Entry(line[2:column].strip(), line[column:].strip()))
            elif line.strip() == "":
                if where == "description":
                    where = "between"
                elif where == "section":
                    where = "after"
            elif where == "description":
                self.description.append(line.strip())
            elif where == "after":
                self.footer.append(line.strip())
            else:
                raise ValueError(f"unexpected line in the help: {line!r}")
        if not self.usage:
            raise ValueError("the help has no Usage line")

    @staticmethod
    def _column(lines):
        """Where the descriptions of entries begin: the indent of a description that stands on a
        line of its own, else the parser's usual 30."""
        for line in lines:
            stripped = line.lstrip(" ")
            indent = len(line) - len(stripped)
            if stripped and indent > 2:
                return indent
        return 30

    def entries(self, name):
        return self.sections.get(name, [])

    def options(self):
        """The entries of every section that are options."""
        return [e for entries in self.sections.values() for e in entries
                if e.names[0].startswith("-")]


def read_help(program, *args):
    result = subprocess.run([program, *args, "--help"], capture_output=True, text=True,
                            timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"{program} {' '.join(args)} --help failed: {result.stderr.strip()}")
    return Help(result.stdout)


# ---------------------------------------------------------------- the manual page

def roff(text):
    """Plain text as roff: backslashes kept, every dash of an option name (a word that begins
    with a dash) as a minus sign, so that it can be searched for and copied, and no line that
    could be read as a request."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?<![\w\\-])-[\w-]*", lambda m: m.group(0).replace("-", "\\-"), text)
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def entry_label(entry):
    names = ", ".join(f"\\fB{roff(n)}\\fR" for n in entry.names)
    if entry.takes:
        return f"{names} \\fI{roff(entry.takes)}\\fR"
    return names


def synopsis(usage, command=""):
    """The usage line with the program and the command in bold."""
    lead = usage.split(" ")[:2 if command else 1]
    rest = usage[len(" ".join(lead)):].strip()
    bold = f".B {roff(' '.join(lead))}"
    return f"{bold}\n{roff(rest)}" if rest else bold


def man_page(program_name, version, top, commands, extra):
    summary = " ".join(top.description).rstrip(".")
    summary = summary[:1].lower() + summary[1:]
    out = [
        f'.TH {program_name.upper()} 1 "" "Mumblo {version}" "User Commands"',
        ".SH NAME",
        f"{roff(program_name)} \\- {roff(summary)}",
        ".SH SYNOPSIS",
        synopsis(top.usage),
    ]
    for name, help_ in commands:
        out += [".br", synopsis(help_.usage, name)]
    out += [".SH DESCRIPTION", roff(" ".join(top.description))]
    out += sections(top, skip=("Subcommands",))
    if commands:
        out.append(".SH COMMANDS")
        for name, help_ in commands:
            out += [f".SS {roff(name)}", roff(" ".join(help_.description))]
            out += sections(help_, heading=".PP")
    out.append(extra.rstrip("\n"))
    return "\n".join(out) + "\n"


def sections(help_, skip=(), heading=".SH"):
    """The entries of each section as tagged paragraphs, under a heading of their own (.SH) or
    under an italic line within the command's part (.PP), then the footer."""
    out = []
    for section, entries in help_.sections.items():
        if section in skip or not entries:
            continue
        if heading == ".SH":
            out.append(f".SH {section.upper()}")
        else:
            out += [".PP", f"\\fI{section}:\\fR"]
        for entry in entries:
            out += [".TP", entry_label(entry), roff(entry.text)]
    if help_.footer:
        out += [".PP", roff(" ".join(help_.footer))]
    return out


# ---------------------------------------------------------------- the completion

def completion(program_name, top, commands):
    function = "_" + re.sub(r"\W", "_", program_name)
    names = [name for name, _ in commands]
    lines = [
        f"# bash completion for {program_name}; made by the build from its --help.",
        f"{function}() {{",
        "    local cur prev words cword",
        "    _init_completion || return",
        "",
        "    local command='' i",
        "    for ((i = 1; i < cword; i++)); do",
        "        case ${words[i]} in",
        f"            {'|'.join(names) or '__none__'}) command=${{words[i]}}; break ;;",
        "        esac",
        "    done",
        "",
        '    case "$command $prev" in',
    ]
    for name, help_ in [("", top)] + commands:
        for entry in help_.options():
            if not entry.takes_value():
                continue
            choices = entry.value_choices()
            if choices:
                action = f"COMPREPLY=($(compgen -W '{' '.join(choices)}' -- \"$cur\"))"
            elif entry.takes_number():
                action = "COMPREPLY=()"
            else:
                action = "_filedir"
            pattern = "|".join(f'"{name} {n}"' for n in entry.names)
            lines.append(f"        {pattern}) {action}; return ;;")
    lines += [
        "    esac",
        "",
        "    local options",
        "    case $command in",
    ]
    for name, help_ in [("", top)] + commands:
        options = " ".join(n for e in help_.options() for n in e.names)
        lines.append(f"        {name!r}) options='{options}' ;;")
    lines += [
        "    esac",
        '    if [[ $cur == -* ]]; then',
        '        COMPREPLY=($(compgen -W "$options" -- "$cur"))',
        "    elif [[ -z $command ]]; then",
        f"        COMPREPLY=($(compgen -W '{' '.join(names)}' -- \"$cur\"))",
        "    else",
        "        _filedir",
        "    fi",
        "}",
        f"complete -F {function} {program_name}",
    ]
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- writing

def write(path, data):
    """Writes the file whole or not at all, so an interrupted build leaves no half page."""
    temporary = path + ".part"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def gzipped(data):
    # No name and no time in the header: the same page gives the same bytes.
    return gzip.compress(data, compresslevel=9, mtime=0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program")
    parser.add_argument("--version")
    parser.add_argument("--man")
    parser.add_argument("--man-gz")
    parser.add_argument("--extra")
    parser.add_argument("--completion")
    parser.add_argument("--gzip", nargs=2, metavar=("IN", "OUT"))
    args = parser.parse_args()

    if args.gzip:
        with open(args.gzip[0], "rb") as f:
            write(args.gzip[1], gzipped(f.read()))
        return 0

    name = os.path.basename(args.program)
    top = read_help(args.program)
    commands = [(e.names[0], read_help(args.program, e.names[0]))
                for e in top.entries("Subcommands")]
    with open(args.extra, encoding="utf-8") as f:
        extra = f.read()
    page = man_page(name, args.version, top, commands, extra).encode()
    write(args.man, page)
    write(args.man_gz, gzipped(page))
    write(args.completion, completion(name, top, commands).encode())
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, RuntimeError, ValueError, subprocess.SubprocessError) as e:
        print(f"from_help.py: {e}", file=sys.stderr)
        sys.exit(1)
