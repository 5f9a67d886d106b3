#!/usr/bin/python3
"""The whole-command baseline in python3-lxml: the same read or edit as cmquery.

    lxml_edit.py STORE get ENTRY PARAM
    lxml_edit.py STORE set ENTRY PARAM VALUE
    lxml_edit.py STORE clone SOURCE NEW
    lxml_edit.py STORE delete ENTRY
    lxml_edit.py STORE apply DOCUMENT

ENTRY names a "CM_GPRSEntries" entry. An edit holds the store's exclusive
lock, writes the whole store to a temporary file in its folder, flushes it,
renames it over the store and flushes the folder, as the emulator does.
"""

import copy
import fcntl
import os
import sys

from lxml import etree

COLLECTION = "CM_GPRSEntries"
PARSER = etree.XMLParser(resolve_entities=False, no_network=True, huge_tree=False)


def child(parent, tag, key, value):
    for node in parent.iterchildren(tag):
        if node.get(key) == value:
            return node
    return None


def entry(root, name):
    found = child(child(root, "characteristic", "type", COLLECTION), "characteristic", "type", name)
    if found is None:
        sys.exit("no entry %r" % name)
    return found


def commit(tree, path):
    temp = path + ".lxml.tmp"
    with open(temp, "wb") as f:
        tree.write(f, xml_declaration=True, encoding="UTF-8")
        f.flush()
        os.fsync(f.fileno())
    os.chmod(temp, 0o600)
    os.rename(temp, path)
    folder = os.open(os.path.dirname(os.path.abspath(path)), os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)


def merge(stored_parent, submitted_parent):
    """Characteristics merged by type, parms by name; no recursion."""
    pending = [(stored_parent, submitted_parent)]
    while pending:
        stored, submitted = pending.pop()
        for node in submitted.iterchildren("characteristic", "parm"):
            key = "type" if node.tag == "characteristic" else "name"
            match = child(stored, node.tag, key, node.get(key))
            if node.tag == "parm":
                if match is None:
                    stored.append(etree.Element("parm", dict(node.attrib)))
                else:
                    match.set("value", node.get("value", ""))
            else:
                if match is None:
                    match = etree.SubElement(stored, "characteristic", type=node.get("type"))
                pending.append((match, node))


def main(argv):
    path, command, operands = argv[1], argv[2], argv[3:]
    lock = os.open(path + ".lock", os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.flock(lock, fcntl.LOCK_SH if command == "get" else fcntl.LOCK_EX)
    tree = etree.parse(path, PARSER)
    root = tree.getroot()
    if command == "get":
        print(child(entry(root, operands[0]), "parm", "name", operands[1]).get("value"))
        return
    if command == "set":
        target = entry(root, operands[0])
        parm = child(target, "parm", "name", operands[1])
        if parm is None:
            parm = etree.SubElement(target, "parm", name=operands[1])
        parm.set("value", operands[2])
    elif command == "clone":
        source = entry(root, operands[0])
        clone = copy.deepcopy(source)
        clone.set("type", operands[1])
        # A clone has no password until one is set.
        for secret in clone.xpath('.//parm[@name="Password"]'):
            secret.getparent().remove(secret)
        source.getparent().append(clone)
    elif command == "delete":
        target = entry(root, operands[0])
        target.getparent().remove(target)
    elif command == "apply":
        merge(root, etree.parse(operands[0], PARSER).getroot())
    else:
        sys.exit("unknown command %r" % command)
    commit(tree, path)


if __name__ == "__main__":
    main(sys.argv)
