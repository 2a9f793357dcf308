import path from 'node:path';
import { fileURLToPath } from 'node:url';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

const clientRoot = path.dirname(fileURLToPath(import.meta.url));

// One folder per subsystem, in the order the layout lists them.
const subsystems = [
  'messaging',
  'calls',
  'public-files',
  'notifications',
  'marketplace',
  'work',
  'wallet',
  'trust',
  'assistant',
  'social',
  'public',
];

// The client-root folder a file or a resolved import lies in, and the rest of its path.
function placeOf(absolutePath) {
  const [folder, ...rest] = path.relative(clientRoot, absolutePath).split(path.sep);
  return { folder, rest };
}

// foundation/ imports no subsystem; a subsystem reaches another only through
// that subsystem's index.ts. Relative specifiers are resolved against the
// importing file, so the depth of "../" does not matter; dynamic import() and
// re-exports count as imports.
const importBoundaries = {
  meta: {
    type: 'problem',
    schema: [],
    messages: {
      foundationImportsSubsystem: 'foundation/ does not import subsystems; "{{source}}" reaches into {{target}}/.',
      bypassesIndex: 'Import {{target}}/ through its index.ts, not "{{source}}".',
    },
  },
  create(context) {
    const from = placeOf(context.filename).folder;
    if (from !== 'foundation' && !subsystems.includes(from)) {
      return {};
    }
    const check = (sourceNode) => {
      const source =
        sourceNode?.type === 'Literal'
          ? sourceNode.value
          : sourceNode?.type === 'TemplateLiteral' && sourceNode.expressions.length === 0
            ? sourceNode.quasis[0].value.cooked
            : undefined;
      if (typeof source !== 'string' || !source.startsWith('.')) {
        return;
      }
      const target = placeOf(path.resolve(path.dirname(context.filename), source));
      if (!subsystems.includes(target.folder) || target.folder === from) {
        return;
      }
      const data = { source, target: target.folder };
      if (from === 'foundation') {
        context.report({ node: sourceNode, messageId: 'foundationImportsSubsystem', data });
      } else if (!(target.rest.length === 0 || (target.rest.length === 1 && /^index(\.tsx?)?$/.test(target.rest[0])))) {
        context.report({ node: sourceNode, messageId: 'bypassesIndex', data });
      }
    };
    const checkSource = (node) => check(node.source);
    return {
      ImportDeclaration: checkSource,
      ImportExpression: checkSource,
      ExportNamedDeclaration: checkSource,
      ExportAllDeclaration: checkSource,
    };
  },
};

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  ...tseslint.configs.recommended,
  {
    plugins: {
      'react-hooks': reactHooks,
      zelta: { rules: { 'import-boundaries': importBoundaries } },
    },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      // Parameters a seam takes for its future implementation start with "_".
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // Transport lives in foundation/: the one HTTP client and the one socket.
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { regex: '^axios(/.*)?$', message: 'Use the HTTP client in foundation/.' },
            {
              regex: '^socket\\.io-client(/.*)?$',
              message: 'Use the socket in foundation/realtime (through useSocketContext).',
            },
          ],
        },
      ],
      'zelta/import-boundaries': 'error',
    },
  },
  {
    files: ['foundation/**'],
    rules: { 'no-restricted-imports': 'off' },
  },
);
