#!/usr/bin/env python3
"""dist/from_help.py on a program whose --help shows what mumblo-talk's does not yet: a group of
options of its own, a `help` command, an option too long for its column, a footer, text that roff
would take for a request. The man page must give each command every option, in its own part, and
the completion must offer them."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "dist", "from_help.py")

HELPS = {
    (): """\
        Does things.
        Usage: fake [OPTIONS] SUBCOMMAND

        Options:
          -h,--help                   Print this help message and exit

        Subcommands:
          help                        Show the help of a command
          go                          Go somewhere
        """,
    ("help",): """\
        Show the help of a command
        Usage: fake help [OPTIONS] [COMMAND]

        Positionals:
          COMMAND TEXT                The command

        Options:
          -h,--help                   Print this help message and exit
        """,
    ("go",): """\
        Go somewhere
        Usage: fake go [OPTIONS] PLACE

        Positionals:
          PLACE TEXT REQUIRED         Where to go

        Options:
          -h,--help                   Print this help message and exit
          --mode TEXT:{walk,run}      How to go

        Output:
          -o,--output FILE            The log to write
          --a-very-long-option-name INT:INT in [0 - 1200]
                                      Wait this long, or --mode says

        .dots at the start of a footer line
        """,
}


class FromHelpTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.program = os.path.join(self.folder.name, "fake")
        helps = {" ".join(k + ("--help",)): textwrap.dedent(v) for k, v in HELPS.items()}
        with open(self.program, "w") as f:
            f.write(f"#!{sys.executable}\nimport sys\nprint({helps!r}[' '.join(sys.argv[1:])])\n")
        os.chmod(self.program, 0o755)

    def make(self):
        out = {name: os.path.join(self.folder.name, name)
               for name in ("page.1", "page.1.gz", "completion", "extra")}
        with open(out["extra"], "w") as f:
            f.write(".SH SEE ALSO\n.BR other (1)\n")
        subprocess.run([sys.executable, SCRIPT, "--program", self.program, "--version", "9",
                        "--extra", out["extra"], "--man", out["page.1"], "--man-gz",
                        out["page.1.gz"], "--completion", out["completion"]], check=True)
        with open(out["page.1"]) as f, open(out["completion"]) as g:
            return f.read(), g.read()

    def test_every_command_documents_every_option_in_its_own_part(self):
        page, _ = self.make()
        go = page.split(".SS go\n")[1].split(".SH")[0]
        for option in ("\\-\\-mode", "\\-o", "\\-\\-output", "\\-\\-a\\-very\\-long\\-option\\-name",
                       "PLACE"):
            self.assertIn(option, go)
        self.assertIn("Wait this long, or \\-\\-mode says", go)
        self.assertIn("\\fIOutput:\\fR", go)
        self.assertIn("\\&.dots at the start", go)
        self.assertIn(".SS help\n", page)
        self.assertTrue(page.rstrip().endswith(".BR other (1)"))

    def test_completion_offers_commands_options_and_values(self):
        _, completion = self.make()
        self.assertIn("compgen -W 'help go'", completion)
        self.assertIn("'go') options='-h --help --mode -o --output --a-very-long-option-name'",
                      completion)
        self.assertIn('"go --mode") COMPREPLY=($(compgen -W \'walk run\'', completion)
        self.assertIn('"go --a-very-long-option-name") COMPREPLY=()', completion)


if __name__ == "__main__":
    unittest.main()
