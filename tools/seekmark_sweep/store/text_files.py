"""Text files on disk: a generated text written in chunks, the head of a text read
in chunks, and a file's SHA-256, without holding a text of any size whole."""

import hashlib

CHUNK = 1 << 20


def write_chunks(path, chunks):
    """Writes the chunks to path; gives (bytes written, SHA-256 hex)."""
    digest, size = hashlib.sha256(), 0
    with open(path, "wb") as out:
        for piece in chunks:
            out.write(piece)
            digest.update(piece)
            size += len(piece)
    return size, digest.hexdigest()


def head_chunks(path, limit=None):
    """The first limit bytes of the file at path (all of it for None), in chunks:
    a text of any size is read without holding it whole."""
    with open(path, "rb") as source:
        while limit is None or limit > 0:
            block = source.read(CHUNK if limit is None else min(CHUNK, limit))
            if not block:
                return
            if limit is not None:
                limit -= len(block)
            yield block


def file_sha256(path, limit=None):
    digest = hashlib.sha256()
    for block in head_chunks(path, limit):
        digest.update(block)
    return digest.hexdigest()
