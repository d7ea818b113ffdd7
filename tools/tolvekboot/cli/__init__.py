"""The front ends' command lines, all on argparse: one module per front
end of tools/ (uefi_run, uefi_shell, rehearse, make_media, make_dist,
check_reproducible, captures_from_log; the behaviour cases' in tolvekboot.cases), each with
its help text and the refusals, exit codes and outputs the front end has
always had. What they share is here.

    parser = cli.Parser("make-media")        # no abbreviations, no -h of its own
    options = cli.parse_or_usage(parser, argv, USAGE)   # None: USAGE was written
    options, operands = cli.leading_options(parser, argv)
        # options first, then the operands: from "--" or the first word
        # that is no option on; raises cli.MissingValue, cli.UnknownOption
"""

import argparse
import sys


class Refusal(Exception):
    """A command line the parser refuses: argparse's reason is the message."""


class MissingValue(Refusal):
    def __init__(self, option):
        Refusal.__init__(self, "%s needs a value" % option)
        self.option = option


class UnknownOption(Refusal):
    def __init__(self, option):
        Refusal.__init__(self, "unknown option %s" % option)
        self.option = option


class Parser(argparse.ArgumentParser):
    """argparse as the front ends use it: an option is named in full, -h
    and --help are the front end's own business, and a refusal raises
    Refusal for the front end to answer as it always has (each default
    but the refusal can be changed by the front end)."""

    def __init__(self, prog, **options):
        options.setdefault("add_help", False)
        options.setdefault("allow_abbrev", False)
        argparse.ArgumentParser.__init__(self, prog=prog, **options)

    def error(self, message):
        raise Refusal(message)


def parse_or_usage(parser, argv, usage):
    """The options of argv, or None after writing usage to standard error."""
    try:
        return parser.parse_args(argv)
    except Refusal:
        sys.stderr.write(usage)
        return None


OPERANDS = "operands"


def leading_options(parser, argv):
    """The options at the start of argv and the operands after them (the
    parser's options must not hold a positional one): the operands start
    after "--", or at the first word that does not start with "--", and
    from there every word is an operand, an option's name too."""
    operands = argparse.ArgumentParser(prog=parser.prog, add_help=False, allow_abbrev=parser.allow_abbrev,
                                       exit_on_error=False, parents=[parser])
    operands.error = parser.error
    operands.add_argument(OPERANDS, nargs=argparse.REMAINDER)
    try:
        options, extras = operands.parse_known_args(argv)
    except argparse.ArgumentError as error:
        raise MissingValue(error.argument_name)
    if extras:
        # A word such as "-?" looks like an option to argparse; it is the
        # first operand when no "--" came before it.
        if extras[0].startswith("--"):
            raise UnknownOption(extras[0])
        first = argv.index(extras[0])
        options, rest = leading_options(parser, argv[:first])
        return options, rest + argv[first:]
    rest = getattr(options, OPERANDS)
    delattr(options, OPERANDS)
    if rest[:1] == ["--"]:
        return options, rest[1:]
    if rest and rest[0].startswith("--"):
        # argparse takes a word with a blank for an operand; here every
        # word before the operands that starts with "--" is an option.
        raise UnknownOption(rest[0])
    return options, rest
