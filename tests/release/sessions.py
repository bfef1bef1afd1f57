"""Console sessions as a text shows them, run as they stand in a shell and
compared line for line with what the text shows. A session is a list of
steps, each the commands typed one after another and the lines they print
together: a POSIX shell's session shows each command after its prompt and
what it prints below it; the texts for Windows show the lines to type
without a prompt, which pasted into Command Prompt would be a redirection,
and what they print in a block of its own."""

import os
import re
import subprocess
import tempfile

MARK = "::zorp-session::"


def parse(lines, prompt):
    """The steps of a session: a line that starts with the prompt, after the
    block's indentation, is a command, and the lines up to the next command
    or the end of the block what it prints."""
    steps = []
    for line in lines:
        text = line.strip()
        if text.startswith(prompt):
            steps.append(([text[len(prompt):]], []))
        elif steps:
            steps[-1][1].append(text)
    return steps


def indented_blocks(text, prompt):
    """Every block of indented lines in a plain text that holds a prompt, as
    one session: README files and manuals rendered as text show them so."""
    steps = []
    for block in re.findall(r"(?:^[ \t]+\S.*\n?)+", text, re.M):
        lines = block.splitlines()
        if any(line.strip().startswith(prompt) for line in lines):
            steps += parse(lines, prompt)
    return steps


def paragraphs(text):
    """The paragraphs of a plain text, each its indentation and its lines."""
    found = []
    for chunk in re.split(r"\n[ \t]*\n", text):
        lines = [line for line in chunk.splitlines() if line.strip()]
        if lines:
            found.append((min(len(line) - len(line.lstrip()) for line in lines), [line.strip() for line in lines]))
    return found


def lines_and_what_they_print(text):
    """The steps that a text shows without a prompt: a block of lines to
    type, the word "print" by itself in the text, and a block of what the
    lines print, each block indented deeper than the word."""
    chunks = paragraphs(text)
    return [(lines, printed)
            for (lines_indent, lines), (word_indent, word), (printed_indent, printed) in zip(chunks, chunks[1:], chunks[2:])
            if word in (["print"], ["which prints"]) and min(lines_indent, printed_indent) > word_indent]


def commands_of(steps):
    return [command for commands, _ in steps for command in commands]


def run_in_bash(steps, folder, env=None):
    """Runs the commands one after another in one bash in folder, so that
    "echo $?" sees the command before it; returns what each printed and
    what the shell wrote to standard error."""
    script = "".join(f"{command}\ns=$?; echo '{MARK}'; (exit $s)\n" for command in commands_of(steps))
    run = subprocess.run(["bash", "-c", script], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=300)
    return run.stdout.split(MARK + "\n")[:-1], run.stderr


def run_in_cmd(steps, folder, wine, env, encoding="utf-8"):
    """Runs the commands as a batch file of Command Prompt, under wine's
    cmd, in folder, written in encoding; returns what each printed and what
    was written to standard error. The mark is echoed with the status kept
    for the next command, as a person's typing would keep it."""
    script = "@echo off\r\n" + "".join(
        f"{command}\r\nset zorp_status=%ERRORLEVEL%\r\necho {MARK}\r\n"
        f"cmd /c exit %zorp_status%\r\n" for command in commands_of(steps))
    with tempfile.NamedTemporaryFile("w", suffix=".bat", dir=folder, delete=False, newline="",
                                     encoding=encoding) as f:
        f.write(script)
    try:
        # Output goes to a file: wine's services may hold a pipe open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            subprocess.run([wine, "cmd", "/c", os.path.basename(f.name)], cwd=folder, env=env,
                           stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=300)
            out.seek(0)
            err.seek(0)
            printed = out.read().decode(encoding, errors="replace").replace("\r\n", "\n")
            return printed.split(MARK + "\n")[:-1], err.read().decode(errors="replace")
    finally:
        os.remove(f.name)


def problems(name, steps, outputs, stderr):
    """How what the session printed differs from what the text shows."""
    found = []
    outputs = iter(outputs)
    ran = 0
    for commands, expected in steps:
        printed = []
        for _ in commands:
            output = next(outputs, None)
            if output is not None:
                ran += 1
                printed += output.splitlines()
        if printed != expected:
            found.append(f"{name}: {' & '.join(commands)!r} printed {printed!r}, the text shows {expected!r}")
    if not steps:
        found.append(f"{name} shows no session")
    elif ran != len(commands_of(steps)) or stderr:
        found.append(f"{name}: {ran} of {len(commands_of(steps))} commands ran; standard error {stderr!r}")
    return found
