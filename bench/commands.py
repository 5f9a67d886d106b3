"""Whole commands, one process each: cmquery beside xmlstarlet and a
python3-lxml script doing the same read or edit of the same store file.

Every run starts from a fresh copy of the store (untimed); the first run of
each command and tool is a warm-up whose result is checked, the others are
timed. Wall time is taken around the process, peak memory is its maximum
resident set.
"""

import os
import random
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(os.path.dirname(HERE), "data", "sample-device.xml")
SIZES = [10, 1000, 10000, 50000]
COMMANDS = ["get", "set", "clone", "delete", "apply"]
TOOLS = ["cmquery", "xmlstarlet", "lxml"]
LXML_SCRIPT = os.path.join(HERE, "lxml_edit.py")
CLONE_XSL = os.path.join(HERE, "clone.xsl")
CLONE_NAME = "Entry copy"
CHANGED = "changed"
# What the small applied document sets.
APPLIED = [("CM_GPRSEntries", None, "UserName", "alice"), ("CM_GPRSEntries", None, "Enabled", "0"),
           ("CM_ProxyEntries", "Work Proxy", "Proxy", "proxy2.example.org:3128")]
GPRS_OPEN = '  <characteristic type="CM_GPRSEntries">\n'
ENTRY_OPEN = '    <characteristic type="Example Internet">\n'
ENTRY_CLOSE = "\n    </characteristic>\n"


def entry_name(index):
    return "Entry %05d" % index


def middle(n):
    return entry_name(n // 2)


def store_text(n):
    """The sample device with n entries in "CM_GPRSEntries", each shaped like
    its first one, in the layout the emulator writes."""
    with open(SAMPLE, encoding="utf-8") as f:
        sample = f.read()
    head, rest = sample.split(GPRS_OPEN, 1)
    first = rest[rest.index(ENTRY_OPEN):]
    first = first[:first.index(ENTRY_CLOSE) + len(ENTRY_CLOSE)]
    tail = rest[rest.index("\n  </characteristic>\n") + 1:]
    entries = []
    for i in range(n):
        entries.append(first.replace("Example Internet", entry_name(i))
                       .replace('value="web"', 'value="user%d"' % i)
                       .replace('value="web-4821"', 'value="secret-%d"' % i)
                       .replace("internet.example.com", "apn%d.example.com" % i))
    return (head + GPRS_OPEN + "".join(entries) + tail).encode("utf-8")


def applied_document(n):
    by_entry = {}
    for collection, entry, name, value in APPLIED:
        by_entry.setdefault((collection, entry or middle(n)), []).append((name, value))
    parts = ["<wap-provisioningdoc>"]
    for (collection, entry), parms in by_entry.items():
        parts.append('<characteristic type="%s"><characteristic type="%s">' % (collection, entry))
        parts += ['<parm name="%s" value="%s"/>' % p for p in parms]
        parts.append("</characteristic></characteristic>")
    parts.append("</wap-provisioningdoc>\n")
    return "".join(parts)


def entry_xpath(entry, collection="CM_GPRSEntries"):
    return ('/wap-provisioningdoc/characteristic[@type="%s"]/characteristic[@type="%s"]' %
            (collection, entry))


def value_xpath(entry, name, collection="CM_GPRSEntries"):
    return entry_xpath(entry, collection) + '/parm[@name="%s"]/@value' % name


def command_line(tool, command, n, store, document, cmquery):
    """The argument vector that does command with tool."""
    entry = middle(n)
    if tool == "cmquery":
        operands = {
            "get": ["get", "gprs", entry, "UserName"],
            "set": ["set", "gprs", entry, "UserName", CHANGED],
            "clone": ["clone", "gprs", entry, CLONE_NAME],
            "delete": ["delete", "gprs", entry],
            "apply": ["apply", document],
        }[command]
        return [cmquery, "--store", store] + operands
    if tool == "lxml":
        operands = {
            "get": ["get", entry, "UserName"],
            "set": ["set", entry, "UserName", CHANGED],
            "clone": ["clone", entry, CLONE_NAME],
            "delete": ["delete", entry],
            "apply": ["apply", document],
        }[command]
        return ["/usr/bin/python3", LXML_SCRIPT, store] + operands
    if command == "get":
        return ["xmlstarlet", "sel", "-t", "-v", value_xpath(entry, "UserName"), store]
    if command == "set":
        return ["xmlstarlet", "ed", "-L", "-u", value_xpath(entry, "UserName"), "-v", CHANGED, store]
    if command == "delete":
        return ["xmlstarlet", "ed", "-L", "-d", entry_xpath(entry), store]
    if command == "apply":
        edits = []
        for collection, target, name, value in APPLIED:
            edits += ["-u", value_xpath(target or entry, name, collection), "-v", value]
        return ["xmlstarlet", "ed", "-L"] + edits + [store]
    # xmlstarlet has no in-place transform: the shell writes the result
    # beside the store and renames it over the store.
    return ["/bin/sh", "-c", 'xmlstarlet tr "$1" -s source="$2" -s new="$3" "$4" > "$4.xs" '
            '&& mv "$4.xs" "$4"', "sh", CLONE_XSL, entry, CLONE_NAME, store]


def check(command, n, store, output):
    """Why the warm-up run's result is wrong, or None."""
    entry = middle(n)
    if command == "get":
        return None if output.strip() == "user%d" % (n // 2) else "printed %r" % output[:80]
    root = ElementTree.parse(store).getroot()

    def find(collection, name):
        for c in root.findall("characteristic"):
            if c.get("type") == collection:
                for e in c.findall("characteristic"):
                    if e.get("type") == name:
                        return e
        return None

    def value(e, name):
        for p in e.findall("parm") if e is not None else []:
            if p.get("name") == name:
                return p.get("value")
        return None

    if command == "set" and value(find("CM_GPRSEntries", entry), "UserName") != CHANGED:
        return "the value was not set"
    if command == "clone":
        clone = find("CM_GPRSEntries", CLONE_NAME)
        if value(clone, "UserName") != "user%d" % (n // 2) or value(clone, "Password") is not None:
            return "the clone is missing or holds a password"
    if command == "delete" and find("CM_GPRSEntries", entry) is not None:
        return "the entry is still there"
    if command == "apply":
        for collection, target, name, expected in APPLIED:
            if value(find(collection, target or entry), name) != expected:
                return "%s was not applied" % name
    return None


def run_once(argv, env):
    """(wall seconds, peak resident KiB, exit status, stdout, stderr)

    GNU time reads the peak: a child of this (large) process would inherit
    its high-water mark."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile(mode="r") as usage:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", usage.name] + argv,
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env)
        wall = time.perf_counter() - start
        out.seek(0)
        err.seek(0)
        lines = usage.read().split()
        return (wall, int(lines[-1]) if lines else 0, status, out.read().decode(errors="replace"),
                err.read().decode(errors="replace"))


def seed(path, data):
    """A fresh store file, last written a minute ago as a user's store is
    (not within the clock step that would make its time prove nothing), and
    so already on disk: the kernel writes dirty pages back within half a
    minute, and a tool that flushes would otherwise pay for the seeding."""
    if os.path.exists(path):
        os.remove(path)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    folder = os.open(os.path.dirname(path) or ".", os.O_RDONLY)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)
    earlier = time.time() - 60
    os.utime(path, (earlier, earlier))


def supports_apply(cmquery, env):
    done = subprocess.run([cmquery, "apply", "--help"], capture_output=True, env=env)
    return done.returncode == 0


def run(cmquery, workdir, sizes, repetitions, log):
    """{"runs": {"command/tool/n": [[wall, peak KiB] per repetition]}, "skipped": [...]}"""
    env = {k: v for k, v in os.environ.items() if not k.startswith("CMUTILS_")}
    commands = [c for c in COMMANDS if c != "apply" or supports_apply(cmquery, env)]
    skipped = [c for c in COMMANDS if c not in commands]
    store = os.path.join(workdir, "store.xml")
    stores = {n: store_text(n) for n in sizes}
    documents = {}
    for n in sizes:
        documents[n] = os.path.join(workdir, "apply-%d.xml" % n)
        with open(documents[n], "w") as f:
            f.write(applied_document(n))
    cases = [(c, n, t) for c in commands for n in sizes for t in TOOLS]

    def measure(case, checked):
        command, n, tool = case
        seed(store, stores[n])
        argv = command_line(tool, command, n, store, documents[n], cmquery)
        wall, peak, status, out, err = run_once(argv, env)
        if status != 0:
            raise RuntimeError("%s exited %d: %s" % (" ".join(argv), status, err.strip()[:300]))
        if checked:
            wrong = check(command, n, store, out)
            if wrong:
                raise RuntimeError("%s: %s" % (" ".join(argv), wrong))
        return [wall, peak]

    for case in cases:
        measure(case, True)
    runs = {}
    for repetition in range(repetitions):
        log("whole commands: repetition %d of %d" % (repetition + 1, repetitions))
        order = [(c, n) for c in commands for n in sizes]
        random.shuffle(order)
        for command, n in order:
            tools = list(TOOLS)
            random.shuffle(tools)
            for tool in tools:
                key = "%s/%s/%d" % (command, tool, n)
                runs.setdefault(key, []).append(measure((command, n, tool), False))
    os.remove(store)
    return {"runs": runs, "skipped": skipped, "store_bytes": {n: len(stores[n]) for n in sizes}}
