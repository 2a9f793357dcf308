import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

// Transport lives in foundation/: the one HTTP client and the one socket.
export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  ...tseslint.configs.recommended,
  {
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      // Parameters a seam takes for its future implementation start with "_".
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      'no-restricted-imports': [
        'error',
        {
          paths: [
            { name: 'axios', message: 'Use the HTTP client in foundation/.' },
            { name: 'socket.io-client', message: 'Use the socket in foundation/realtime (through useSocketContext).' },
          ],
        },
      ],
    },
  },
  {
    files: ['foundation/**'],
    rules: { 'no-restricted-imports': 'off' },
  },
);
