// The same pages over HTTPS in a real browser: a listing with thumbnails, the
// chat frameset, and a protected folder asked for over plain HTTP that the
// browser is sent to HTTPS for, where alone it is challenged.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {drawImage, freePort, outputMatching, withServerAndBrowser} from './lib.mjs';

const HTTPS_PORT = await freePort();

async function fill(root, page) {
    fs.writeFileSync(path.join(root, 'photo.jpg'), await drawImage(page, 320, 240, 'image/jpeg'));
    fs.writeFileSync(path.join(root, 'notes.txt'), 'notes');
    fs.mkdirSync(path.join(root, 'geheim'));
    fs.writeFileSync(path.join(root, 'geheim', 'secret.txt'), 'secret');
}

const args = [`HttpsPort=${HTTPS_PORT}`, 'AuthDir=geheim:A', 'AuthUser=anna:pw:A'];

test('https: listing, thumbnails, chat and the way to a protected folder', async () => {
    await withServerAndBrowser({fill, args}, async ({server, page}) => {
        const started = new RegExp(`HTTPS an Port ${HTTPS_PORT}`);
        assert.match(await outputMatching(server, started), started);
        const base = `https://127.0.0.1:${HTTPS_PORT}`;
        await page.goto(`${base}/`);
        const names = await page.$$eval(
            '#FileTable td:nth-child(2) a', (links) => links.map((a) => a.textContent));
        assert.deepEqual(names, ['geheim', 'notes.txt', 'photo.jpg']);
        await page.getByText('Show all thumbnails').first().click();
        await page.waitForFunction(
            () => document.querySelectorAll('img[name="TnImg"].TnLoaded').length === 1);
        const width = await page.$eval('img[name="TnImg"]', (img) => img.naturalWidth);
        assert.ok(width > 1, `thumbnail ${width} wide`);

        const chat = await page.goto(`${base}/*chat/`);
        assert.equal(chat.status(), 200);
        await page.frame({name: 'MsgFrame'}).waitForSelector('body');

        // Over plain HTTP the protected folder is a redirect to HTTPS, never a
        // challenge; the browser follows it and is challenged there (headless,
        // it has nobody to ask for a password, so the navigation fails).
        const answers = [];
        page.on('response', (r) => answers.push(`${r.status()} ${r.url()}`));
        await page.goto(`${server.base}/geheim/secret.txt`).catch(() => {});
        assert.deepEqual(
            answers, [`307 ${server.base}/geheim/secret.txt`, `401 ${base}/geheim/secret.txt`]);
    });
});
